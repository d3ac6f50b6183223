// The shared vehicle settings and ground materials assets.

#include "content/CarCatalogue.h"
#include "content/CarTemplates.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/physics/RigidBody.h"
#include "engine/prefs/Preferences.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace cs {
namespace {

// Reads the real shipped data rather than a made-up asset, so a changed value or a renamed field
// in those files shows up here.
TEST(VehicleSettingsTest, ShippedAssetsLoadWithDefaultsForFieldsLeftOut) {
    Engine engine;
    registerContent(engine, defaultDataRoot());
    auto s = VHX_Settings::Instance();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->behaviorType, VHX_Settings::BehaviorType::Drift);
    EXPECT_EQ(s->controllerType, VHX_Settings::ControllerType::Keyboard);
    EXPECT_EQ(s->handbrakeKB, KeyCode::Space);
    EXPECT_FLOAT_EQ(s->fixedTimeStep, 0.02f);
    EXPECT_FLOAT_EQ(s->maxCrashSoundVolume, 1.0f);  // not in the file: the default
    EXPECT_TRUE(s->keepEnginesAlive);

    auto g = VHX_GroundMaterials::Instance();
    ASSERT_TRUE(g);
    // Stops the test before frictions[0] is read from an empty list, and makes sure there is a
    // second surface to compare with the first.
    ASSERT_GE(g->frictions.size(), 2u);
    EXPECT_EQ(g->frictions[0].groundMaterial, "Asphalt");
    bool lowerGrip = false;
    for (auto& f : g->frictions) lowerGrip |= f.sidewaysStiffness < 1.0f;
    EXPECT_TRUE(lowerGrip) << "a surface with less grip than asphalt";
}

// The factory counts its calls, so a second load would be noticed even if it returned equal
// values. A scene change and a frame lie between the two lookups, since that is where a cached
// asset or a run-time change could get lost.
TEST(VehicleSettingsTest, InstanceIsLoadedOnceAndKeepsRunTimeChanges) {
    Engine engine;
    int loads = 0;
    engine.resources().registerAsset("VHXAssets/VHX_Settings", [&]() -> std::shared_ptr<Asset> {
        ++loads;
        return std::make_shared<VHX_Settings>();
    });
    engine.scenes().registerScene("S", [](Scene&) {});
    auto first = VHX_Settings::Instance();
    first->useAutomaticGear = false;
    engine.loadSceneNow("S");
    engine.frame(1 / 60.f);
    auto second = VHX_Settings::Instance();
    // Compares the pointers, so both lookups must return the very same object and not a copy with
    // equal fields.
    EXPECT_EQ(first, second);
    EXPECT_FALSE(second->useAutomaticGear);
    EXPECT_EQ(loads, 1);
}

// Each row gets an engine of its own, so nothing loaded or cached for one row can answer the
// lookup of the next.
TEST(VehicleSettingsTest, MissingOrWrongAssetGivesNull) {
    struct Case { const char* name; const char* json; };
    const Case cases[] = {
        {"missing", nullptr},
        {"another type", R"({"type": "VHX_GroundMaterials", "frictions": []})"},
        {"unknown field", R"({"type": "VHX_Settings", "behaviourType": "Drift"})"},
        {"wrong value type", R"({"type": "VHX_Settings", "fixedTimeStep": "fast"})"},
        {"unknown key name", R"({"type": "VHX_Settings", "boostKB": "Banana"})"},
    };
    for (const Case& c : cases) {
        Engine engine;
        LogCapture log(engine.log());
        // A null json registers nothing at all, which is the "missing" row.
        if (c.json) {
            std::string text = c.json;
            // The text is captured by value because the factory runs later, in Instance(), after
            // this block and its local string are gone.
            engine.resources().registerAsset("VHXAssets/VHX_Settings",
                                             [text] { return vehicleAssetFromJson(nlohmann::json::parse(text)); });
        }
        EXPECT_EQ(VHX_Settings::Instance(), nullptr) << c.name;
        // Broken content must also leave an error in the log. The "another type" row is left out
        // because its json is a valid asset, just not the one asked for, and in the "missing" row
        // there was nothing to load.
        if (c.json && std::string(c.name) != "another type") {
            EXPECT_TRUE(log.contains("could not be loaded", LogLevel::Error)) << c.name;
        }
    }
}

// A car takes the two shared assets once, when it wakes. When one is missing
// (content not registered) it says so in one message naming what is missing,
// and the car and its wheels stay disabled: no error every frame, no crash.
TEST(VehicleSettingsTest, ACarWithoutTheSharedAssetsSaysSoOnceAndStaysStill) {
    // missing is text the message must contain, present is the name it must not contain. With
    // neither asset registered, a single string spans both names, which shows that one message
    // covers the two; present is then null and that check is skipped.
    struct Case { const char* name; bool settings, ground; const char* missing; const char* present; };
    const Case cases[] = {
        {"neither", false, false, "VHX_Settings\" and the ground materials", nullptr},
        {"no ground materials", true, false, "VHX_GroundMaterials", "VHX_Settings"},
        {"no settings", false, true, "VHX_Settings", "VHX_GroundMaterials"},
    };
    const std::vector<CarEntry> cars = loadCarCatalogue(defaultDataRoot() / "cars.json");
    const nlohmann::json settingsJson = nlohmann::json::parse(R"({"type": "VHX_Settings", "behaviorType": "Drift"})");
    const nlohmann::json groundJson =
        nlohmann::json::parse(R"({"type": "VHX_GroundMaterials", "frictions": [{"groundMaterial": "Asphalt"}]})");
    for (const Case& c : cases) {
        // Declared before the engine, which is given only a raw pointer, so the preferences are
        // destroyed after it.
        auto prefs = makeMemoryPreferences();
        Engine engine;
        engine.setPreferences(prefs.get());
        // Keeps the expected errors off the console; the capture still collects them.
        engine.log().consoleEnabled = false;
        LogCapture log(engine.log());
        if (c.settings) {
            engine.resources().registerAsset("VHXAssets/VHX_Settings", [&] { return vehicleAssetFromJson(settingsJson); });
        }
        if (c.ground) {
            engine.resources().registerAsset("VHXAssets/VHX_GroundMaterials",
                                             [&] { return vehicleAssetFromJson(groundJson); });
        }
        VHX_CarControllerV3* car = nullptr;
        {
            // The inner block ends the build scope before the first frame runs.
            Engine::BuildScope scope(engine);
            car = &buildDrivingCar(engine.createObject("AE86"), cars.front());
        }
        // Fifty frames of 0.02 s make one second, so an error repeated every frame would give
        // dozens of lines instead of one.
        for (int i = 0; i < 50; ++i) engine.frame(0.02f);

        std::vector<std::string> errors;
        for (const auto& line : log.lines()) {
            if (line.level >= LogLevel::Error) errors.push_back(line.text);
        }
        // Must be an ASSERT, since the checks below read errors[0]. On failure it prints all the
        // collected messages.
        ASSERT_EQ(errors.size(), 1u) << c.name << ": " << ::testing::PrintToString(errors);
        EXPECT_NE(errors[0].find(c.missing), std::string::npos) << c.name << ": " << errors[0];
        if (c.present) {
            // Naming the asset that did load would send the reader looking in the wrong place.
            EXPECT_EQ(errors[0].find(c.present), std::string::npos) << c.name << ": " << errors[0];
        }
        EXPECT_FALSE(car->enabled()) << c.name;
        // The wheels are components of their own, so disabling the car alone would not be enough;
        // each one is checked separately.
        for (VHX_WheelCollider* w : car->object().getComponentsInChildren<VHX_WheelCollider>()) {
            EXPECT_FALSE(w->enabled()) << c.name;
        }
    }
}

}  // namespace
}  // namespace cs
