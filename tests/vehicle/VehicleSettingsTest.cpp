// The shared vehicle settings and ground materials assets.

#include "content/Content.h"
#include "engine/core/Engine.h"
#include "vehicle/VHX_Settings.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace cs {
namespace {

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
    ASSERT_GE(g->frictions.size(), 2u);
    EXPECT_EQ(g->frictions[0].groundMaterial, "Asphalt");
    bool lowerGrip = false;
    for (auto& f : g->frictions) lowerGrip |= f.sidewaysStiffness < 1.0f;
    EXPECT_TRUE(lowerGrip) << "a surface with less grip than asphalt";
}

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
    EXPECT_EQ(first, second);
    EXPECT_FALSE(second->useAutomaticGear);
    EXPECT_EQ(loads, 1);
}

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
        if (c.json) {
            std::string text = c.json;
            engine.resources().registerAsset("VHXAssets/VHX_Settings",
                                             [text] { return vehicleAssetFromJson(nlohmann::json::parse(text)); });
        }
        EXPECT_EQ(VHX_Settings::Instance(), nullptr) << c.name;
        if (c.json && std::string(c.name) != "another type") {
            EXPECT_TRUE(log.contains("could not be loaded", LogLevel::Error)) << c.name;
        }
    }
}

}  // namespace
}  // namespace cs
