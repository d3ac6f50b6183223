// The track scene's spawn, pause, resume and exit, through its buttons.

#include "engine/prefs/Preferences.h"
#include "engine/ui/UiSystem.h"
#include "support/GarageFixture.h"
#include "vehicle/CarReset.h"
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

// Escape (a gamepad's Start) pauses and resumes, closing the controls help
// first when it shows; F1 shows the help; R puts the car back on the course;
// the first drive of a save shows the help by itself, without pausing.
TEST_F(TrackSceneTest, KeysPauseResumeShowTheHelpAndResetTheCar) {
    auto tap = [&](KeyCode key) {
        engine.input().feedKey(key, true);
        frame();
        engine.input().feedKey(key, false);
        frame();
    };
    auto shown = [&](const char* path) { return engine.findObject(path, true)->activeSelf(); };
    openTrack();
    EXPECT_TRUE(shown("TrackCanvas/ControlsHelp")) << "a save's first drive";
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
    tap(KeyCode::Escape);
    EXPECT_FALSE(shown("TrackCanvas/ControlsHelp"));
    EXPECT_FALSE(shown("TrackCanvas/PausePanel")) << "Escape closed the help only";

    tap(KeyCode::Escape);
    EXPECT_TRUE(shown("TrackCanvas/PausePanel"));
    EXPECT_FLOAT_EQ(engine.time().timeScale, 0.0001f);
    EXPECT_FLOAT_EQ(engine.platform().masterVolume, 0.0f);
    click("TrackCanvas/PausePanel/Controls");
    EXPECT_TRUE(shown("TrackCanvas/ControlsHelp"));
    tap(KeyCode::Escape);
    EXPECT_FALSE(shown("TrackCanvas/ControlsHelp"));
    EXPECT_TRUE(shown("TrackCanvas/PausePanel")) << "still paused under the help";
    tap(KeyCode::Escape);
    EXPECT_FALSE(shown("TrackCanvas/PausePanel"));
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_FLOAT_EQ(engine.platform().masterVolume, 0.4f);

    tap(KeyCode::F1);
    EXPECT_TRUE(shown("TrackCanvas/ControlsHelp"));
    tap(KeyCode::F1);
    EXPECT_FALSE(shown("TrackCanvas/ControlsHelp"));

    CarReset* reset = engine.findObjectOfType<CarReset>();
    ASSERT_NE(reset, nullptr);
    const int before = reset->resetCount();
    tap(KeyCode::R);
    EXPECT_EQ(reset->resetCount(), before + 1);
    click("TrackCanvas/Reset");
    EXPECT_EQ(reset->resetCount(), before + 2);

    openTrack();
    EXPECT_FALSE(shown("TrackCanvas/ControlsHelp")) << "only the first drive";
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
