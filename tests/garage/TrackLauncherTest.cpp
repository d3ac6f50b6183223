// The track selection: track buttons and the start button, by clicks.

#include "engine/prefs/Preferences.h"
#include "engine/ui/UiSystem.h"
#include "support/GarageFixture.h"

namespace cs::testing {
namespace {

class TrackLauncherTest : public GarageFixture {
protected:
    void SetUp() override {
        for (const char* name : {"Waterfront", "City", "Docks_containers"}) {
            engine.scenes().registerScene(name, [](Scene&) {});
        }
        openGarage();
        click("GarageCanvas/Menu/RaceButton");
    }
};

TEST_F(TrackLauncherTest, StartLoadsTheLastTrackPressed) {
    struct Case { std::vector<const char*> buttons; const char* scene; };
    const Case cases[] = {
        {{"Waterfront", "City"}, "City"},
        {{"Docks"}, "Docks_containers"},
    };
    for (const Case& c : cases) {
        if (engine.scenes().activeSceneName() != kGarageScene) {
            openGarage();
            click("GarageCanvas/Menu/RaceButton");
        }
        store.setInt("MULT", 7);
        for (const char* b : c.buttons) click(std::string("GarageCanvas/Race/") + b);
        click("GarageCanvas/Race/Start");
        EXPECT_EQ(engine.scenes().activeSceneName(), c.scene);
        EXPECT_EQ(store.getInt("MULT", 0), 1);
    }
}

TEST_F(TrackLauncherTest, StartWithoutATrackOrWithAMissingSceneKeepsTheGarage) {
    LogCapture log(engine.log());
    click("GarageCanvas/Race/Start");
    EXPECT_EQ(engine.scenes().activeSceneName(), kGarageScene);
    EXPECT_TRUE(log.contains("scene name is empty", LogLevel::Error));
    click("GarageCanvas/Race/Ebisu");  // a track whose scene is not built
    click("GarageCanvas/Race/Start");
    EXPECT_EQ(engine.scenes().activeSceneName(), kGarageScene);
    EXPECT_TRUE(log.contains("no scene named 'Ebisu'", LogLevel::Error));
}

}  // namespace
}  // namespace cs::testing
