// The track scene's spawn, pause, resume and exit, through its buttons.

#include "engine/prefs/Preferences.h"
#include "engine/ui/UiSystem.h"
#include "support/GarageFixture.h"
#include "vehicle/SpawnPoint.h"
#include "vehicle/VHX_CarControllerV3.h"

namespace cs::testing {
namespace {

class TrackSceneTest : public GarageFixture {
protected:
    void SetUp() override {
        openGarage();  // makes the save
        store.setInt("Volume", 40);
    }
    void openTrack() {
        ASSERT_TRUE(engine.loadSceneNow("TestTrack"));
        frame();
    }
    std::string spawnedCar() {
        SpawnPoint* s = engine.findObjectOfType<SpawnPoint>();
        return s && s->spawnedCar ? s->spawnedCar->name : "";
    }
};

TEST_F(TrackSceneTest, SpawnsTheCurrentCarOrTheTestCarOnce) {
    store.setInt("TestDrive", 43);
    store.setString("TestCar", "S15");
    openTrack();
    EXPECT_EQ(spawnedCar(), "S15");
    EXPECT_EQ(store.getInt("TestDrive", -1), 0);
    openTrack();
    EXPECT_EQ(spawnedCar(), "AE86") << "the next start drives the current car";
    ASSERT_NE(engine.findObject("AE86")->getComponent<VHX_CarControllerV3>(), nullptr);
}

TEST_F(TrackSceneTest, PauseResumeAndExitToTheGarage) {
    openTrack();
    click("TrackCanvas/Pause");
    EXPECT_FLOAT_EQ(engine.time().timeScale, 0.0001f);
    EXPECT_FLOAT_EQ(engine.platform().masterVolume, 0.0f);
    click("TrackCanvas/PausePanel/Resume");
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_FLOAT_EQ(engine.platform().masterVolume, 0.4f);
    EXPECT_FALSE(engine.findObject("TrackCanvas/PausePanel", true)->activeSelf());

    click("TrackCanvas/Pause");
    click("TrackCanvas/PausePanel/Exit");
    EXPECT_EQ(engine.scenes().activeSceneName(), kGarageScene);
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_FLOAT_EQ(engine.platform().masterVolume, 0.4f);
}

TEST_F(TrackSceneTest, KeyBFreezesAndReleasesTheGame) {
    openTrack();
    engine.input().feedKey(KeyCode::B, true);
    frame();
    engine.input().feedKey(KeyCode::B, false);
    EXPECT_FLOAT_EQ(engine.time().timeScale, 0.00001f);
    engine.input().feedKey(KeyCode::B, true);
    frame();
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
}

}  // namespace
}  // namespace cs::testing
