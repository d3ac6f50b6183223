// Track files: what a file builds, and bad files refused with the file and
// the field named.

#include "content/TrackScene.h"
#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/TextMesh.h"
#include "localisation/Language.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace cs {
namespace {

class TrackFileTest : public testing::TempDataDirTest {
protected:
    std::filesystem::path write(const std::string& text) {
        std::filesystem::create_directories(dir);
        const auto file = dir / "Track.json";
        std::ofstream(file) << text;
        return file;
    }
};

TEST_F(TrackFileTest, BuildsGroundConesAndLightMasts) {
    const auto file = write(R"({"scene": "Yard",
        "surfaces": {"Asphalt": {"friction": 0.9}},
        "blocks": [{"name": "Pad", "surface": "Asphalt", "position": [0, -0.5, 0], "size": [40, 1, 40]},
                   {"name": "Cone0", "position": [3, 0.3, 3], "size": [0.35, 0.6, 0.35]}],
        "lights": [{"position": [-25, 0, 0], "height": 10}, {"position": [25, 0, 0]}],
        "signs": [{"position": [0, 5, 20], "text": "DRIFT ZONE", "chinese": "漂移区"}],
        "spawn": {"position": [0, 0.5, 0]}})");
    Engine engine;
    auto prefs = makeMemoryPreferences();
    engine.setPreferences(prefs.get());
    ASSERT_EQ(registerTrack(engine, file), "Yard");
    ASSERT_TRUE(engine.scenes().loadScene("Yard"));
    engine.frame(0.02f);

    SceneObject* cone = engine.findObject("Track/Cone0");
    ASSERT_NE(cone, nullptr);
    EXPECT_NE(cone->getComponent<BoxCollider>(), nullptr) << "a cone can be hit";
    EXPECT_NE(cone->transform().find("Cone"), nullptr) << "and looks like one";

    SceneObject* low = engine.findObject("Track/Lights/Mast0");
    SceneObject* tall = engine.findObject("Track/Lights/Mast1");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(tall, nullptr);
    EXPECT_NEAR(low->transform().find("Head")->position().y, 10.0f, 1e-4f);
    EXPECT_NEAR(tall->transform().find("Head")->position().y, 12.0f, 1e-4f) << "default height";
    // Both heads face the middle of the course.
    EXPECT_GT(low->transform().forward().x, 0.99f);
    EXPECT_LT(tall->transform().forward().x, -0.99f);
    EXPECT_NE(low->transform().find("Pole")->object().getComponent<BoxCollider>(), nullptr);

    SceneObject* banner = engine.findObject("Track/Signs/Sign0/Text");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->getComponent<TextMesh>()->text(), "DRIFT ZONE");
    // The track's language manager switches the banner with the labels.
    auto managers = engine.findObjectsOfType<LanguageManager>();
    ASSERT_EQ(managers.size(), 1u);
    const Language before = LanguageManager::mLanguage;
    LanguageManager::mLanguage = Language::Chinese;
    managers[0]->ChangLanguge();
    LanguageManager::mLanguage = before;
    EXPECT_EQ(banner->getComponent<TextMesh>()->text(), "漂移区");
}

TEST_F(TrackFileTest, BadFilesNameTheFileAndTheField) {
    const std::string head = R"({"scene": "Yard", "spawn": {"position": [0, 0.5, 0]}, )";
    const struct { const char* body; const char* field; } cases[] = {
        {R"("lights": [{"position": [1, 2]}]})", "lights[0].position"},
        {R"("lights": [{"position": [1, 0, 2], "height": 0.5}]})", "lights[0].height"},
        {R"("blocks": [{"surface": "Ice", "position": [0, 0, 0], "size": [1, 1, 1]}]})", "unknown surface 'Ice'"},
        {R"("blocks": [{"position": [0, 0, 0], "size": [1, 0, 1]}]})", "blocks[0].size"},
        {R"("signs": [{"position": [0, 5, 0]}]})", "signs[0].text"},
        {R"("signs": [{"position": [0, 5, 0], "text": "A", "board": [3, -1]}]})", "signs[0].board"},
    };
    for (const auto& c : cases) {
        const auto file = write(head + c.body);
        Engine engine;
        try {
            registerTrack(engine, file);
            ADD_FAILURE() << c.field << " was accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(file.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.field), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace cs
