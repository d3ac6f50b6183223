// The dashboard: the input collector's registration and per-frame copy from
// the player's car, and the display's texts, refresh and volume.

#include "support/CarRig.h"

#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"
#include "vehicle/VHX_DashboardInputs.h"
#include "vehicle/VHX_UIDashboardDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cs::testing {
namespace {

// One dashboard object as a track scene has it: the collector, the display
// and its labels on children.
struct Dashboard {
    explicit Dashboard(Engine& engine) : object(engine.createObject("Dashboard")) {
        inputs = &object.addComponent<VHX_DashboardInputs>();
        display = &object.addComponent<VHX_UIDashboardDisplay>();
        auto label = [&](const char* name) {
            return Ref<TextLabel>(&engine.createObject(name, &object.transform()).addComponent<TextLabel>());
        };
        display->RPMLabel = label("RPM");
        display->KMHLabel = label("KMH");
        display->GearLabel = label("Gear");
        display->DriftPoints = label("DriftPoints");
        display->Combo = label("Combo");
        display->Total = label("Total");
    }
    std::string text(const Ref<TextLabel>& l) const { return l->text(); }
    SceneObject& object;
    VHX_DashboardInputs* inputs;
    VHX_UIDashboardDisplay* display;
};

struct LanguageScope {
    explicit LanguageScope(Language l) { LanguageManager::mLanguage = l; }
    ~LanguageScope() { LanguageManager::mLanguage = Language::English; }
};

TEST(Dashboard, TheCarRegistersAndItsValuesAreCopiedEveryFrame) {
    CarRig rig;
    rig.engine.showHeadless = true;  // the needle turns only while something looks
    Dashboard dash(rig.engine);
    SceneObject& needle = rig.engine.createObject("Needle");
    needle.transform().setEulerAngles({10.0f, 20.0f, 0.0f});
    dash.inputs->RPMNeedle = &needle;
    auto& car = rig.spawn();
    EXPECT_EQ(dash.inputs->currentCarController.get(), &car) << "registered when the car was enabled";

    rig.run(2.5f);  // the engine runs
    car.DriftPoints = 7.4f;
    car.continueDriftTime = 60;  // an open chain in its grace
    car.ComboText = "X1";
    car.walltapQ = 20;
    rig.frame();
    const VHX_DashboardInputs& in = *dash.inputs;
    EXPECT_EQ(in.RPM, car.engineRPM);
    EXPECT_GT(in.RPM, 0.0f);
    EXPECT_EQ(in.KMH, car.speed);
    EXPECT_EQ(in.DriftPoints, 7.4f);
    EXPECT_EQ(in.Combo, "X1");
    EXPECT_EQ(in.WalltapQ, 20);
    EXPECT_EQ(in.Gear, 0.0f);
    EXPECT_EQ(in.direction, 1);
    EXPECT_FALSE(in.NGear);
    EXPECT_FLOAT_EQ(in.RPMNeedleRotation, car.engineRPM / 50.0f);
    const glm::vec3 e = needle.transform().eulerAngles();
    EXPECT_NEAR(e.x, 10.0f, 1e-3f);
    EXPECT_NEAR(e.y, 20.0f, 1e-3f);
    EXPECT_NEAR(e.z, 360.0f - car.engineRPM / 50.0f, 1e-2f);

    rig.run(0.1f);
    EXPECT_EQ(dash.text(dash.display->DriftPoints), "Walltap: 7");
    EXPECT_EQ(dash.text(dash.display->Combo), "X1");
    EXPECT_EQ(dash.text(dash.display->GearLabel), "1");
    EXPECT_EQ(dash.text(dash.display->Total), "Total: 0");
    EXPECT_EQ(dash.text(dash.display->RPMLabel), "") << "never written";

    // A car that cannot be controlled is not followed.
    car.canControl = false;
    car.TotalPoints = 99.0f;
    rig.run(0.1f);
    EXPECT_EQ(in.Total, 0.0f);
}

TEST(Dashboard, TextsInBothLanguages) {
    struct Case {
        const char* name;
        VHX_Settings::Units units;
        Language language;
        float kmh, gear;
        int direction;
        bool shifting;
        float points;
        int walltapQ;
        float total;
        const char* kmhText;
        const char* gearText;
        const char* pointsText;
        const char* comboText;
        const char* totalText;
    };
    using U = VHX_Settings::Units;
    const Case cases[] = {
        {"halves away from zero", U::KMH, Language::English, 100.5f, 2, 1, false, 2.5f, 1, 12.5f,
         "101", "3", "Drift: 3", "X2", "Total: 13"},
        {"MPH", U::MPH, Language::English, 100.0f, 0, 1, false, 0.0f, 1, 0.0f, "62 MPH", "1", "", "", "Total: 0"},
        {"MPH is km/h × 0.62", U::MPH, Language::English, 100.8f, 0, 1, false, 0.0f, 1, 0.0f, "62 MPH", "1", "", "",
         "Total: 0"},
        {"reverse", U::KMH, Language::English, 3.4f, 0, -1, false, 0.0f, 1, 0.0f, "3", "R", "", "", "Total: 0"},
        {"shifting", U::KMH, Language::English, 40.0f, 1, 1, true, 0.0f, 1, 0.0f, "40", "N", "", "", "Total: 0"},
        {"shifting out of reverse", U::KMH, Language::English, 0.0f, 0, -1, true, 0.0f, 1, 0.0f, "0", "N", "", "",
         "Total: 0"},
        {"a chain of 1 point shows nothing", U::KMH, Language::English, 0.0f, 0, 1, false, 1.0f, 1, 0.0f, "0", "1",
         "", "", "Total: 0"},
        {"wall tap", U::KMH, Language::English, 60.0f, 2, 1, false, 1234.4f, 20, 5.0f, "60", "3", "Walltap: 1234",
         "X2", "Total: 5"},
        {"Chinese drift", U::KMH, Language::Chinese, 60.0f, 2, 1, false, 2.5f, 1, 12.5f, "60", "3", "漂移: 3", "X2",
         "总分: 13"},
        {"Chinese wall tap", U::MPH, Language::Chinese, 60.0f, 2, 1, false, 2.5f, 20, 0.0f, "37 MPH", "3", "撞墙: 3",
         "X2", "总分: 0"},
    };
    CarRig rig;  // no car: the collector keeps the values written here
    Dashboard dash(rig.engine);
    rig.frame();
    for (const Case& c : cases) {
        LanguageScope language(c.language);
        rig.settings().units = c.units;
        VHX_DashboardInputs& in = *dash.inputs;
        in.KMH = c.kmh;
        in.Gear = c.gear;
        in.direction = c.direction;
        in.NGear = c.shifting;
        in.DriftPoints = c.points;
        in.WalltapQ = c.walltapQ;
        in.Combo = "X2";
        in.Total = c.total;
        rig.run(0.06f);
        EXPECT_EQ(dash.text(dash.display->KMHLabel), c.kmhText) << c.name;
        EXPECT_EQ(dash.text(dash.display->GearLabel), c.gearText) << c.name;
        EXPECT_EQ(dash.text(dash.display->DriftPoints), c.pointsText) << c.name;
        EXPECT_EQ(dash.text(dash.display->Combo), c.comboText) << c.name;
        EXPECT_EQ(dash.text(dash.display->Total), c.totalText) << c.name;
    }
}

TEST(Dashboard, EnablingRestartsTheRefreshAppliesTheVolumeAndBlanksTheChain) {
    CarRig rig;
    rig.engine.prefs().setInt("Volume", 40);
    Dashboard dash(rig.engine);
    EXPECT_FLOAT_EQ(rig.engine.platform().masterVolume, 0.4f);
    dash.inputs->DriftPoints = 50.0f;
    rig.run(0.1f);
    ASSERT_EQ(dash.text(dash.display->DriftPoints), "Drift: 50");
    const std::size_t routines = rig.engine.runningCoroutines();

    // Disabled, the display stops writing.
    dash.display->setEnabled(false);
    dash.inputs->KMH = 80.0f;
    rig.run(0.1f);
    EXPECT_EQ(dash.text(dash.display->KMHLabel), "0");

    // Enabled again: the chain labels are blank at once, one routine runs, and the volume is applied.
    rig.engine.prefs().setInt("Volume", 70);
    dash.display->setEnabled(true);
    EXPECT_EQ(dash.text(dash.display->DriftPoints), "");
    EXPECT_EQ(dash.text(dash.display->Combo), "");
    EXPECT_FLOAT_EQ(rig.engine.platform().masterVolume, 0.7f);
    rig.run(0.1f);
    EXPECT_EQ(dash.text(dash.display->KMHLabel), "80");
    EXPECT_EQ(rig.engine.runningCoroutines(), routines);

    // Game time stands still while paused, and so does the display.
    rig.engine.time().timeScale = 0.0001f;
    dash.inputs->KMH = 90.0f;
    rig.run(0.2f);
    EXPECT_EQ(dash.text(dash.display->KMHLabel), "80");
    rig.engine.time().timeScale = 1.0f;

    // Without a dashboard UI type the collector switches its object off.
    rig.settings().uiType = VHX_Settings::UIType::None;
    rig.frame();
    EXPECT_FALSE(dash.object.activeSelf());
    EXPECT_FALSE(dash.inputs->enabled());
}

}  // namespace
}  // namespace cs::testing
