#pragma once
// The widgets around a ColorPicker: they follow its change events and write
// back through its setters.
//
// Echo suppression: a satellite that both listens and writes carries a
// `listen` flag. When a picker event moves the satellite's own widget, the
// flag is cleared first, so the widget's change notification that follows
// does not write back; the handler sets it again every time. The flag is
// cleared only when the widget really moves (a notification is certain).

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiTypes.h"
#include "garage/ColorPicker.h"

#include <memory>
#include <string>
#include <vector>

namespace cs {

class BoxSlider;
class Image;
class Picture;
class Slider;
class TextField;
class TextLabel;

// The saturation/value box: the BoxSlider and the Image on its own object,
// the picture a 100 × 100 field of the current hue (saturation along x,
// value up y), rebuilt only when the hue changes.
class SVBoxSlider : public Component {
public:
    Ref<ColorPicker> picker;
    Ref<BoxSlider> slider;
    Ref<Image> image;
    float lastH = -1.0f;  // hue of the last picture
    bool listen = true;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void SliderChanged(float x, float y);
    void HSVChanged(float h, float s, float v);
    void RegenerateSVTexture();

    const std::shared_ptr<Picture>& picture() const { return picture_; }

private:
    std::shared_ptr<Picture> picture_;
    int boxListener_ = 0, hsvListener_ = 0;
};

// A one-axis slider (on its own object) bound to one channel of the picker.
class ColorSlider : public Component {
public:
    Ref<ColorPicker> picker;
    ColorValues type = ColorValues::R;
    Ref<Slider> slider;
    bool listen = true;

    void awake() override;
    void onDestroy() override;

    void ColorChanged(Color color);
    void HSVChanged(float h, float s, float v);
    void SliderChanged(float value);

private:
    int colorListener_ = 0, hsvListener_ = 0, sliderListener_ = 0;
};

// The gradient behind a channel slider: a strip one pixel wide, 255 long for
// R, G, B and A, 360 for Hue, 100 for Saturation and Value. The R, G, B,
// Saturation and Value strips depend on the current colour and follow it.
class ColorSliderImage : public Component {
public:
    Ref<ColorPicker> picker;
    ColorValues type = ColorValues::R;
    UiDirection direction = UiDirection::LeftToRight;
    Ref<Image> image;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void RegenerateTexture();

    const std::shared_ptr<Picture>& picture() const { return picture_; }

private:
    std::shared_ptr<Picture> picture_;
    int colorListener_ = 0, hsvListener_ = 0;
};

// "R: 255": prefix, then minValue + channel × (maxValue − minValue), with
// `precision` decimals (rounded down to a whole number when 0); "-" when no
// picker is set.
class ColorLabel : public Component {
public:
    Ref<ColorPicker> picker;
    ColorValues type = ColorValues::R;
    std::string prefix = "R: ";
    float minValue = 0.0f;
    float maxValue = 255.0f;
    int precision = 0;
    Ref<TextLabel> label;

    void onEnable() override;
    void onDestroy() override;
    void UpdateValue();

private:
    int colorListener_ = 0, hsvListener_ = 0;
    Ref<ColorPicker> subscribed_;
};

// "#RRGGBB" (or "#RRGGBBAA" with displayAlpha) in a text field; a typed text
// in one of the forms #RGB, #RGBA, #RRGGBB, #RRGGBBAA (# optional) sets the
// colour when the edit ends.
class HexColorField : public Component {
public:
    static constexpr const char* hexRegex = "^#?(?:[0-9a-fA-F]{3,4}){1,2}$";

    Ref<ColorPicker> picker;
    bool displayAlpha = false;
    Ref<TextField> hexInputField;

    void awake() override;
    void onDestroy() override;
    void UpdateHex(Color color);
    void UpdateColor(const std::string& text);

    // The text shown for a colour.
    static std::string ColorToHex(Color color, bool withAlpha);
    // Reads one of the four forms; false (and nothing written) otherwise.
    static bool HexToColor(const std::string& text, Color& out);

private:
    int colorListener_ = 0, editListener_ = 0;
};

// Swatches of colours the player keeps: `createPresetImage` shows the
// current colour; CreatePresetButton reveals the first hidden swatch of
// `presets` in the current colour; PresetSelect takes a swatch's colour.
class ColorPresets : public Component {
public:
    Ref<ColorPicker> picker;
    std::vector<Ref<Image>> presets;
    Ref<Image> createPresetImage;

    void awake() override;
    void onDestroy() override;
    void CreatePresetButton();
    void PresetSelect(Image& sender);

private:
    int colorListener_ = 0;
};

// A plain swatch in the picker's colour.
class ColorImage : public Component {
public:
    Ref<ColorPicker> picker;
    Ref<Image> image;

    void awake() override;
    void onDestroy() override;

private:
    int colorListener_ = 0;
};

UiColor toUiColor(Color c);
Color fromUiColor(UiColor c);

}  // namespace cs
