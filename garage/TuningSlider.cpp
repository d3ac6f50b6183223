#include "garage/TuningSlider.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "localisation/GameTexts.h"
#include "store/PlayerValues.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace cs {

namespace {

// The general float format of labels: up to seven significant digits, no
// decimal point for a whole number.
std::string generalNumber(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(v));
    return buffer;
}

}  // namespace

std::string TuningSlider::carName() const { return PlayerValues::getValue("CURRENTCAR"); }

void TuningSlider::onEnable() {
    Slider* slider = object().getComponent<Slider>();
    if (!slider) throw std::runtime_error("the tuning slider '" + object().path() + "' has no slider");
    thisSlider = slider;
    name = object().name;

    if (name == "TURBOPSI") {
        int32_t stage = PlayerValues::elementInDataSet(carName(), "TURBO");
        maxTurboPSI = static_cast<float>(stage) * 7.15f / 10.0f;
        if (maxTurboPSI < 0.1f) maxTurboPSI = -1.0f;
    }

    // A change here stores the value again through the change handler.
    thisSlider->setValue(static_cast<float>(PlayerValues::elementInDataSet(carName(), name)));

    // The label is written after the stored value is loaded, so it shows that
    // value and not the slider's previous one.
    if (name == "TURBOPSI") TurboText();
    else if (name == "FRONTCAMBER") FrontCamber();
    else if (name == "REARCAMBER") RearCamber();
    else if (name == "BRAKEPRESSURE") BrakePressureText();
    else if (name == "BRAKEBIAS") BrakeBalance();
    else if (name == "FRONTOFFSET") FrontOffset();
    else if (name == "REAROFFSET") RearOffset();
    else if (name == "FRONTSUSPENSION") FrontSuspension();
    else if (name == "REARSUSPENSION") RearSuspension();
}

void TuningSlider::valChanged() {
    // Halves go to the even neighbour (12.5 stores 12, 13.5 stores 14).
    auto stored = static_cast<int32_t>(std::nearbyint(thisSlider->value()));
    PlayerValues::replaceElementInDataSet(carName(), name, decimalText(stored));
    cars->updateCar();
}

void TuningSlider::writeLabel(const char* element, const std::string& number, const char* suffix) {
    label->setText(localized(std::string("tuning.") + element) + number + suffix);
}

void TuningSlider::TurboText() {
    if (!(maxTurboPSI > 0.5f)) {
        label->setText(localized("tuning.noTurbo"));
        thisSlider->setValue(100.0f);
        return;
    }
    // Boost in tenths of a psi, the fraction dropped.
    auto t = static_cast<int32_t>(maxTurboPSI * thisSlider->value());
    writeLabel("TURBOPSI", std::to_string(t / 10) + "." + std::to_string(t % 10), " psi");
}

void TuningSlider::FrontCamber() {
    writeLabel("FRONTCAMBER", generalNumber(10.0f - thisSlider->value()), "°");
}

void TuningSlider::RearCamber() {
    writeLabel("REARCAMBER", generalNumber(10.0f - thisSlider->value()), "°");
}

void TuningSlider::BrakePressureText() {
    writeLabel("BRAKEPRESSURE", generalNumber(thisSlider->value()), "%");
}

void TuningSlider::BrakeBalance() {
    writeLabel("BRAKEBIAS", generalNumber(thisSlider->value()), "%");
}

void TuningSlider::FrontOffset() {
    writeLabel("FRONTOFFSET", generalNumber(thisSlider->value() - 10.0f), " cm");
}

void TuningSlider::RearOffset() {
    writeLabel("REAROFFSET", generalNumber(thisSlider->value() - 10.0f), " cm");
}

void TuningSlider::FrontSuspension() {
    float v = thisSlider->value();
    writeLabel("FRONTSUSPENSION", (v > 17.0f ? "+" : "") + generalNumber(v - 17.0f), " cm");
}

void TuningSlider::RearSuspension() {
    float v = thisSlider->value();
    writeLabel("REARSUSPENSION", (v > 17.0f ? "+" : "") + generalNumber(v - 17.0f), " cm");
}

}  // namespace cs
