#include "garage/Options.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "vehicle/VHX_Settings.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace cs {

namespace {

VHX_Settings& settings() {
    auto s = VHX_Settings::Instance();
    if (!s) throw std::runtime_error("the vehicle settings asset VHXAssets/VHX_Settings is missing");
    return *s;
}

std::string generalFloat(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return buf;
}

}  // namespace

void Options::onEnable() {
    updateGearbox();
    updateGraphics();
}

void Options::useAutomatic() {
    settings().useAutomaticGear = true;
    engine().prefs().setInt("gearbox", 0);
    updateGearbox();
}

void Options::useManual() {
    settings().useAutomaticGear = false;
    engine().prefs().setInt("gearbox", 1);
    updateGearbox();
}

void Options::setQuality(int level) {
    engine().platform().setQualityLevel(level);
    engine().prefs().setInt("Graphics", level);
    updateGraphics();
}

void Options::updateGearbox() {
    bool automatic = settings().useAutomaticGear;
    AT->color = automatic ? selected : open;
    MN->color = automatic ? open : selected;
}

void Options::updateGraphics() {
    int level = engine().platform().qualityLevel;
    HI->color = level == 0 ? selected : open;
    MED->color = level == 1 ? selected : open;
    LOW->color = (level != 0 && level != 1) ? selected : open;
}

void VolumeSlider::onEnable() {
    if (!thisSlider) thisSlider = object().getComponent<Slider>();
    float stored = static_cast<float>(engine().prefs().getInt("Volume", 0));
    // Only shown: the slider's whole-number position squared is not always
    // the stored volume (60 would come back as 59), so opening the panel must
    // not store it again.
    valueV = stored / 100.0f;
    engine().platform().masterVolume = valueV;
    thisSlider->setValueWithoutNotify(std::sqrt(stored / 100.0f) * 100.0f);
}

void VolumeSlider::valChanged() {
    Preferences& prefs = engine().prefs();
    float s = thisSlider->value();
    valueV = (s / 100.0f) * (s / 100.0f);
    if (s < 10.0f) {
        // Setting the slider raises this handler again, with 0: it lands here
        // and stores 0 once more.
        valueV = 0.0f;
        prefs.setInt("Volume", 0);
        if (s != 0.0f) thisSlider->setValue(0.0f);
    } else {
        prefs.setInt("Volume", static_cast<int32_t>(std::nearbyint(valueV * 100.0f)));
    }
    engine().platform().masterVolume = valueV;
    engine().log().info("Volume is " + generalFloat(engine().platform().masterVolume));
}

void GyroSlider::onEnable() {
    if (!thisSlider) thisSlider = object().getComponent<Slider>();
    thisSlider->setValue(static_cast<float>(engine().prefs().getInt("Gyro", 0)));
}

void GyroSlider::valChanged() {
    int32_t stored = static_cast<int32_t>(std::nearbyint(thisSlider->value()));
    engine().prefs().setInt("Gyro", stored);
    settings().gyroSensitivity = static_cast<float>(stored) / 100.0f;
}

}  // namespace cs
