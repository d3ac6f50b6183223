// The track scene's spawn, pause, resume and exit, through its buttons.

#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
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

// A car that ran off the road onto the grass beyond a rail and drove about
// there is put back on the road, not on the grass where it stopped.
TEST_F(TrackSceneTest, ResetFromTheGrassGoesBackOntoTheCourse) {
    ASSERT_TRUE(engine.loadSceneNow("Mountains"));
    frame();
    SpawnPoint* spawn = engine.findObjectOfType<SpawnPoint>();
    ASSERT_TRUE(spawn && spawn->spawnedCar);
    RigidBody* body = spawn->spawnedCar->getComponent<RigidBody>();
    const Transform& car = spawn->spawnedCar->transform();
    // What the wheels stand on: the tag of their ground, or "" when they differ.
    auto groundTag = [&] {
        std::string tag;
        for (WheelPhysics* w : spawn->spawnedCar->getComponentsInChildren<WheelPhysics>()) {
            WheelHit hit;
            if (!w->getGroundHit(hit) || !hit.collider) return std::string("(air)");
            if (!tag.empty() && tag != hit.collider->object().tag) return std::string("(mixed)");
            tag = hit.collider->object().tag;
        }
        return tag;
    };
    auto run = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) frame();
    };
    // Rolling along the start of the pass, then parked on the grass north of it.
    body->setPosition({-150.0f, 0.5f, -230.0f});
    run(2.0f);
    ASSERT_EQ(groundTag(), "Course");
    body->setPosition({-140.0f, 1.0f, -205.0f});
    run(3.0f);
    ASSERT_NE(groundTag(), "Course") << "the car stands on the grass";
    ASSERT_TRUE(CarReset::resetPlayerCar(engine));
    run(1.0f);
    EXPECT_EQ(groundTag(), "Course");
    EXPECT_NEAR(car.position().z, -230.0f, 6.0f) << "on the pass's carriageway";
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
