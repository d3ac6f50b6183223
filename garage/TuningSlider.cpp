#include "garage/TuningSlider.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "localisation/Language.h"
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

bool chinese() { return LanguageManager::mLanguage == Language::Chinese; }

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

void TuningSlider::writeLabel(const char* english, const char* chinesePrefix, const std::string& number,
                              const char* suffix) {
    label->setText((chinese() ? chinesePrefix : english) + number + suffix);
}

void TuningSlider::TurboText() {
    if (!(maxTurboPSI > 0.5f)) {
        label->setText(chinese() ? "涡轮: 无涡轮" : "TURBO: NO TURBO");
        thisSlider->setValue(100.0f);
        return;
    }
    // Boost in tenths of a psi, the fraction dropped.
    auto t = static_cast<int32_t>(maxTurboPSI * thisSlider->value());
    writeLabel("TURBO: ", "涡轮: ", std::to_string(t / 10) + "." + std::to_string(t % 10), " psi");
}

void TuningSlider::FrontCamber() {
    writeLabel("FRONT CAMBER: ", "前部 外倾: ", generalNumber(10.0f - thisSlider->value()), "°");
}

void TuningSlider::RearCamber() {
    writeLabel("REAR CAMBER: ", "后部 外倾: ", generalNumber(10.0f - thisSlider->value()), "°");
}

void TuningSlider::BrakePressureText() {
    writeLabel("BRAKE PRESSURE: ", "制动器 压力: ", generalNumber(thisSlider->value()), "%");
}

void TuningSlider::BrakeBalance() {
    writeLabel("BRAKE BALANCE: ", "制动器 平衡: ", generalNumber(thisSlider->value()), "%");
}

void TuningSlider::FrontOffset() {
    writeLabel("FRONT OFFSET: ", "前部 偏移: ", generalNumber(thisSlider->value() - 10.0f), " cm");
}

void TuningSlider::RearOffset() {
    writeLabel("REAR OFFSET: ", "后部 偏移: ", generalNumber(thisSlider->value() - 10.0f), " cm");
}

void TuningSlider::FrontSuspension() {
    float v = thisSlider->value();
    writeLabel("FRONT HEIGHT: ", "前部 高度: ", (v > 17.0f ? "+" : "") + generalNumber(v - 17.0f), " cm");
}

void TuningSlider::RearSuspension() {
    float v = thisSlider->value();
    writeLabel("REAR HEIGHT: ", "后部 高度: ", (v > 17.0f ? "+" : "") + generalNumber(v - 17.0f), " cm");
}

}  // namespace cs
