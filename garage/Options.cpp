/*
 * Applies each choice of the options panel to the running game, stores it in the preferences and
 * then recolours the buttons from the live state. The button colours are read back from the
 * vehicle settings, the platform or the language manager, so the new value must be set there
 * before the update or refresh call. The sliders work both ways: onEnable loads the stored number
 * into the slider, and valChanged turns the slider position back into a stored number.
 */
#include "garage/Options.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "localisation/Language.h"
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
    // The same key is overwritten with the platform's level by General::start.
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
    // Every level other than 0 and 1 lights the low button, so one button is lit whatever the
    // platform reports.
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
    // Inverse of the squaring in valChanged: a stored 36 puts the slider at 60.
    thisSlider->setValueWithoutNotify(std::sqrt(stored / 100.0f) * 100.0f);
}

void VolumeSlider::valChanged() {
    Preferences& prefs = engine().prefs();
    float s = thisSlider->value();
    // Position 50 gives 0.25, stored as 25.
    valueV = (s / 100.0f) * (s / 100.0f);
    // Positions under 10 would give less than one percent, so they snap to silence; position 10
    // itself gives 0.01 and stores 1.
    if (s < 10.0f) {
        // Setting the slider raises this handler again, with 0: it lands here
        // and stores 0 once more.
        valueV = 0.0f;
        prefs.setInt("Volume", 0);
        // The test for nonzero ends the recursion: the nested call sees 0 and does not set the
        // slider again.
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
    // The slider position is stored as it is, rounded to a whole number, with no square root as
    // for the volume.
    int32_t stored = static_cast<int32_t>(std::nearbyint(thisSlider->value()));
    engine().prefs().setInt("Gyro", stored);
    // A stored 50 gives a sensitivity of 0.5.
    settings().gyroSensitivity = static_cast<float>(stored) / 100.0f;
}

// The order by area must be kept when a size is added, because nextSize and previousSize stop at
// the first match. So 1440 x 900 (1,296,000 pixels) stands before 1280 x 1024 (1,310,720).
const std::vector<std::pair<int, int>>& DisplayOptions::windowSizes() {
    // By area, as the arrows step through them.
    static const std::vector<std::pair<int, int>> sizes = {
        {800, 600},   {1024, 768},  {1280, 720},  {1280, 800},  {1366, 768},  {1440, 900},
        {1280, 1024}, {1600, 900},  {1920, 1080}, {2560, 1080}, {2560, 1440}, {3440, 1440},
    };
    return sizes;
}

std::vector<std::pair<int, int>> DisplayOptions::offeredSizes() const {
    const Platform& p = engine().platform();
    std::vector<std::pair<int, int>> out;
    for (const auto& size : windowSizes()) {
        // Both sides must fit: a 1366 x 768 desktop drops 1280 x 800 for its height. A desktop
        // width of 0 or less counts as unknown and leaves every size in.
        if (p.desktopWidth > 0 && (size.first > p.desktopWidth || size.second > p.desktopHeight)) continue;
        out.push_back(size);
    }
    // Guarantees at least one entry, which front() and back() in the stepping methods rely on.
    if (out.empty()) out.push_back(windowSizes().front());
    return out;
}

void DisplayOptions::onEnable() { refresh(); }

// Stores the size asked for, then refreshes the panel from what the platform holds.
void DisplayOptions::applyWindow(bool fullscreen, int width, int height) {
    engine().platform().requestWindow(fullscreen, width, height);
    Preferences& prefs = engine().prefs();
    prefs.setInt("Fullscreen", fullscreen ? 1 : 0);
    prefs.setInt("WindowWidth", width);
    prefs.setInt("WindowHeight", height);
    refresh();
}

void DisplayOptions::setWindowed() {
    const Platform& p = engine().platform();
    applyWindow(false, p.windowWidth, p.windowHeight);
}

void DisplayOptions::setFullscreen() {
    const Platform& p = engine().platform();
    applyWindow(true, p.windowWidth, p.windowHeight);
}

// The next offered size above (or below) the window's present one; choosing
// a size leaves full screen.
void DisplayOptions::nextSize() {
    const Platform& p = engine().platform();
    const auto sizes = offeredSizes();
    for (const auto& size : sizes) {
        // Compares areas, so a window of a size not in the list still finds its neighbour: from
        // 1300 x 700 (910,000 pixels) the next is 1280 x 720 (921,600).
        if (size.first * size.second > p.windowWidth * p.windowHeight) {
            applyWindow(false, size.first, size.second);
            return;
        }
    }
    // Nothing larger is offered, so the largest size is applied, which still leaves full screen.
    applyWindow(false, sizes.back().first, sizes.back().second);
}

void DisplayOptions::previousSize() {
    const Platform& p = engine().platform();
    const auto sizes = offeredSizes();
    // Walks from the largest down, so the first smaller area is the nearest one: 1366 x 768 steps
    // to 1280 x 800.
    for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
        if (it->first * it->second < p.windowWidth * p.windowHeight) {
            applyWindow(false, it->first, it->second);
            return;
        }
    }
    applyWindow(false, sizes.front().first, sizes.front().second);
}

void DisplayOptions::setEnglish() {
    LanguageManager::chooseLanguage(engine(), Language::English);
    languageChanged();
}

void DisplayOptions::setChinese() {
    LanguageManager::chooseLanguage(engine(), Language::Chinese);
    languageChanged();
}

void DisplayOptions::languageChanged() {
    // Texts the showroom writes itself follow at once too.
    if (Cars* cars = engine().findObjectOfType<Cars>()) cars->updateButtons();
    refresh();
}

void DisplayOptions::refresh() {
    const Platform& p = engine().platform();
    // Each widget is optional here, so a panel may leave some of them unset.
    if (WINDOWED) WINDOWED->color = p.fullscreen ? open : selected;
    if (FULLSCREEN) FULLSCREEN->color = p.fullscreen ? selected : open;
    if (sizeLabel) sizeLabel->setText(std::to_string(p.windowWidth) + " x " + std::to_string(p.windowHeight));
    const bool chinese = LanguageManager::mLanguage == Language::Chinese;
    if (ENGLISH) ENGLISH->color = chinese ? open : selected;
    if (CHINESE) CHINESE->color = chinese ? selected : open;
}

}  // namespace cs
