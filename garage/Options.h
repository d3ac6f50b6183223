#pragma once
// The options panel: gearbox (automatic or manual), graphics quality (high,
// medium, low), the volume slider and the tilt-steering sensitivity slider.
// Each choice takes effect at once and is stored under its plain key.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiTypes.h"

#include <utility>
#include <vector>

namespace cs {

class Image;
class Slider;

class Options : public Component {
public:
    Ref<Image> AT, MN;        // automatic and manual buttons
    Ref<Image> LOW, MED, HI;  // quality buttons
    UiColor selected{0.93f, 0.36f, 0.10f, 0.95f};
    UiColor open{0.12f, 0.12f, 0.14f, 0.92f};

    void onEnable() override;
    void useAutomatic();
    void useManual();
    void setHi() { setQuality(0); }
    void setMid() { setQuality(1); }
    void setLow() { setQuality(2); }
    void updateGearbox();
    void updateGraphics();

private:
    void setQuality(int level);
};

// The slider runs 0..100 and shows the square root of the volume, so the
// quiet end has room.
class VolumeSlider : public Component {
public:
    Ref<Slider> thisSlider;
    float valueV = 0.0f;  // the last volume set, 0..1

    void onEnable() override;
    void valChanged();
};

class GyroSlider : public Component {
public:
    Ref<Slider> thisSlider;

    void onEnable() override;
    void valChanged();
};

class TextLabel;

// What a desktop player looks for beside those: full screen or a window and
// its size, and the language. Each choice applies at once and is kept under
// a plain key ("Fullscreen" 0/1, "WindowWidth", "WindowHeight", "Language"
// "en"/"zh"; no "Language" means the system language).
class DisplayOptions : public Component {
public:
    Ref<Image> WINDOWED, FULLSCREEN;
    Ref<Image> ENGLISH, CHINESE;
    Ref<TextLabel> sizeLabel;  // "1366 x 768"
    UiColor selected{0.93f, 0.36f, 0.10f, 0.95f};
    UiColor open{0.12f, 0.12f, 0.14f, 0.92f};

    // The window sizes offered, smallest first (those larger than the
    // desktop are left out when its size is known).
    static const std::vector<std::pair<int, int>>& windowSizes();

    void onEnable() override;
    void setWindowed();
    void setFullscreen();
    void nextSize();
    void previousSize();
    void setEnglish();
    void setChinese();
    void refresh();

private:
    void applyWindow(bool fullscreen, int width, int height);
    void languageChanged();
    std::vector<std::pair<int, int>> offeredSizes() const;
};

}  // namespace cs
