#pragma once
// One tuning slider of the current car. Its scene object is named after the
// element it edits ("TURBOPSI", "FRONTCAMBER", "REARCAMBER", "BRAKEPRESSURE",
// "BRAKEBIAS", "FRONTOFFSET", "REAROFFSET", "FRONTSUSPENSION",
// "REARSUSPENSION"). When enabled it loads the stored value and writes its
// label in the current language; every change is stored at once as an integer
// and the showroom model re-applies the tuning.
//
// Bind valChanged to the slider's value change; the label operations may be
// bound too, so the label follows the slider while it moves.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string>

namespace cs {

class Cars;
class Slider;
class TextLabel;

class TuningSlider : public Component {
public:
    Ref<Slider> thisSlider;  // the slider on the same object; found when enabled
    std::string name;        // the element edited: the object's name, taken when enabled
    Ref<Cars> cars;          // the showroom, for updateCar
    Ref<TextLabel> label;    // the caption showing the value

    void onEnable() override;

    // Stores the slider's value, rounded halves to even, and refreshes the showroom model.
    void valChanged();
    std::string carName() const;

    // Label operations: write the label from the slider's present value.
    void TurboText();
    void FrontCamber();
    void RearCamber();
    void BrakePressureText();
    void BrakeBalance();
    void FrontOffset();
    void RearOffset();
    void FrontSuspension();
    void RearSuspension();

private:
    void writeLabel(const char* element, const std::string& number, const char* suffix);
    // Boost factor of the current car's turbo stage; -1 means no turbo.
    float maxTurboPSI = -1.0f;
};

}  // namespace cs
