#pragma once
// The garage's paint panel: body or rims, the four paint types, the colour
// from the picker, and the rim models browsed with next and previous. Every
// choice is written to the store at once, for the selected car
// ("CURRENTCAR"); the car on show is repainted through its VisualLoader and
// CaliperRotator.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/ui/UiTypes.h"
#include "garage/ColorPicker.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cs {

class Cars;
class Image;
class SceneObject;
class TextLabel;

class Visuals : public Component {
public:
    std::shared_ptr<Material> bodyMATE, bodyGLOSS, bodyMETALLIC, bodyCHROME;
    std::shared_ptr<Material> rimsMATE, rimsGLOSS, rimsMETALLIC, rimsCHROME;
    Ref<ColorPicker> picker;
    Ref<Image> BodyIM, RimsIM;
    Ref<Image> MateIM, GlossIM, MetallicIM, ChromeIM;
    UiColor selected{0.93f, 0.36f, 0.10f, 0.95f};
    UiColor open{0.12f, 0.12f, 0.14f, 0.92f};
    int32_t countOfRims = 16;
    Ref<Cars> cars;
    // Shows the name of the rim model fitted; names by model, English and Chinese.
    Ref<TextLabel> rimsName;
    std::vector<std::pair<std::string, std::string>> rimNames;

    // State.
    Ref<SceneObject> currentCar;
    int32_t currentRims = 0;
    int32_t selectedRims = 0;
    std::shared_ptr<Material> currMaterial;
    bool isBody = true;

    void onEnable() override;

    void selectBody();
    void selectRims();
    void selectMate() { selectPaint(0); }
    void selectGloss() { selectPaint(1); }
    void selectMetallic() { selectPaint(2); }
    void selectChrome() { selectPaint(3); }
    void UpdateColor();
    void nextRims();
    void previousRims();
    void selectRimsModel();
    void buyRims() {}
    void rimsButtonController() {}
    void updateButtonColors(bool body);

    std::string carName() const;
    static Color colorConverter(const std::string& text) { return parseColorText(text); }

private:
    void selectPaint(int32_t type);
    void selectMode(bool body);
    void showRimsName();
    std::array<std::shared_ptr<Material>, 4> bodySet() const { return {bodyMATE, bodyGLOSS, bodyMETALLIC, bodyCHROME}; }
    std::array<std::shared_ptr<Material>, 4> rimsSet() const { return {rimsMATE, rimsGLOSS, rimsMETALLIC, rimsCHROME}; }
    class VisualLoader* loaderOfCarShown() const;
    class CaliperRotator* rimsOfCarShown() const;
};

}  // namespace cs
