// The options panel: gearbox, quality, volume and tilt, by clicks and slider moves.

#include "engine/prefs/Preferences.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "garage/Options.h"
#include "support/GarageFixture.h"
#include "vehicle/VHX_Settings.h"

#include <cmath>

namespace cs::testing {
namespace {

class OptionsTest : public GarageFixture {
protected:
    void SetUp() override {
        openGarage();
        click("GarageCanvas/Menu/OptionsButton");
    }
    Options& options() { return *engine.findObject("GarageCanvas/Options")->getComponent<Options>(); }
    Slider& slider(const char* name) {
        return *engine.findObject(std::string("GarageCanvas/Options/") + name)->getComponent<Slider>();
    }
    bool highlighted(const Ref<Image>& button) { return button->color == options().selected; }
    void reopen() {
        click("GarageCanvas/Options/Close");
        click("GarageCanvas/Menu/OptionsButton");
    }
};

TEST_F(OptionsTest, GearboxAndQualityTakeEffectAndAreStored) {
    EXPECT_TRUE(highlighted(options().AT)) << "a first run is automatic";
    EXPECT_FALSE(highlighted(options().MN));
    click("GarageCanvas/Options/Manual");
    EXPECT_FALSE(VHX_Settings::Instance()->useAutomaticGear);
    EXPECT_EQ(store.getInt("gearbox", -1), 1);
    EXPECT_TRUE(highlighted(options().MN));

    struct Case { const char* button; int level; };
    for (const Case& c : {Case{"Low", 2}, Case{"Medium", 1}, Case{"High", 0}}) {
        click(std::string("GarageCanvas/Options/") + c.button);
        EXPECT_EQ(engine.platform().qualityLevel, c.level) << c.button;
        EXPECT_EQ(store.getInt("Graphics", -1), c.level) << c.button;
    }
    engine.platform().qualityLevel = 5;  // any level above 1 shows as low
    reopen();
    EXPECT_TRUE(highlighted(options().LOW));
    EXPECT_FALSE(highlighted(options().HI));
}

// Opening the panel only shows the volume: every one of the 101 stored values
// stays as it was (the slider's whole-number position squared would turn 60
// into 59).
TEST_F(OptionsTest, OpeningThePanelKeepsEveryStoredVolume) {
    for (int v = 0; v <= 100; ++v) {
        store.setInt("Volume", v);
        reopen();
        EXPECT_EQ(store.getInt("Volume", -1), v);
        EXPECT_NEAR(slider("Volume").value(), std::round(std::sqrt(v / 100.0f) * 100.0f), 1e-4f) << v;
    }
}

TEST_F(OptionsTest, VolumeSliderShowsTheSquareRoot) {
    store.setInt("Volume", 25);
    reopen();
    EXPECT_FLOAT_EQ(slider("Volume").value(), 50.0f);
    struct Case { float position; int stored; float volume; float shown; };
    const Case cases[] = {
        {50, 25, 0.25f, 50},  // the square of the position
        {9, 0, 0.0f, 0},      // below 10: silence, the slider snaps to 0
        {10, 1, 0.01f, 10},
        {15, 2, 0.0225f, 15},  // 2.25 rounds to 2
    };
    for (const Case& c : cases) {
        slider("Volume").setValue(c.position);
        EXPECT_EQ(store.getInt("Volume", -1), c.stored) << c.position;
        EXPECT_FLOAT_EQ(engine.platform().masterVolume, c.volume) << c.position;
        EXPECT_FLOAT_EQ(slider("Volume").value(), c.shown) << c.position;
    }
}

// On a phone the panel also has the tilt slider and the store pages.
class PhoneOptionsTest : public OptionsTest {
protected:
    void SetUp() override {
        engine.platform().mobile = true;
        OptionsTest::SetUp();
    }
};

TEST_F(OptionsTest, ADesktopHasNoTiltSliderAndNoStorePages) {
    for (const char* name : {"Gyro", "TiltCaption", "PlayMarket", "Appstore"}) {
        EXPECT_EQ(engine.findObject(std::string("GarageCanvas/Options/") + name, true), nullptr) << name;
    }
}

TEST_F(PhoneOptionsTest, TiltSliderStoresWholeNumbersHalvesToEven) {
    // The panel's slider takes whole numbers; the rule holds for any value it gives.
    slider("Gyro").setWholeNumbers(false);
    struct Case { float value; int stored; float sensitivity; };
    for (const Case& c : {Case{2.5f, 2, 0.02f}, Case{3.5f, 4, 0.04f}, Case{150.0f, 150, 1.5f}}) {
        slider("Gyro").setValue(c.value);
        EXPECT_EQ(store.getInt("Gyro", -1), c.stored) << c.value;
        EXPECT_FLOAT_EQ(VHX_Settings::Instance()->gyroSensitivity, c.sensitivity) << c.value;
    }
    reopen();
    EXPECT_FLOAT_EQ(slider("Gyro").value(), 150.0f);
}

TEST_F(PhoneOptionsTest, StorePagesOnlySayTheyCannotOpenOutsideAWebPage) {
    LogCapture log(engine.log());
    click("GarageCanvas/Options/PlayMarket");
    click("GarageCanvas/Options/Appstore");
    EXPECT_EQ(log.count("not opened: the game is not running inside a web page"), 2);
    EXPECT_TRUE(log.contains("android"));
    EXPECT_TRUE(log.contains("ios"));
}

}  // namespace
}  // namespace cs::testing
