// The trackside view on a track that sets up stations beside the road: it
// films from the nearest station that sees the car, the camera key steps
// through the others that see it before going back to the trailing view, a
// wall in the way hands over to another station, and with none in sight it
// roams ahead of the car as before.

#include "support/CarRig.h"

#include "engine/render/Camera.h"
#include "vehicle/VHX_Camera.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace cs::testing {
namespace {

struct TracksideScene {
    CarRig rig;
    VHX_Camera* chase = nullptr;
    VHX_FixedCamera* trackside = nullptr;

    TracksideScene() {
        rig.spawn("AE86");
        // Without hood and wheel anchors the key goes from TPS to FIXED.
        for (const char* a : {"CameraAnchors/Hood", "CameraAnchors/Wheel"}) {
            SceneObject& o = rig.car->transform().find(a)->object();
            o.transform().setParent(nullptr);
            o.destroy();
        }
        SceneObject& fixed = rig.engine.createObject("TracksideCamera");
        trackside = &fixed.addComponent<VHX_FixedCamera>();
        trackside->stations = {
            {{12, 4, 0}, {0, 0, 0}, 60.0f, true, 40.0f},     // 0: nearest
            {{-30, 4, 10}, {0, 0, 0}, 60.0f, true, 40.0f},   // 1: further off
            {{0, 4, 300}, {0, 0, 300}, 60.0f, true, 40.0f},  // 2: covers road far away
            {{40, 4, 0}, {60, 0, 0}, 70.0f, false, 40.0f},   // 3: a still shot facing away from the car
        };
        SceneObject& root = rig.engine.createObject("ChaseCamera");
        chase = &root.addComponent<VHX_Camera>();
        SceneObject& pivot = rig.engine.createObject("Pivot", &root.transform());
        rig.engine.createObject("Camera", &pivot.transform()).addComponent<Camera>();
        chase->pivot = &pivot;
        chase->playerCar = &rig.car->object();
        rig.run(0.5f);
    }

    void pressCameraKey() {
        rig.engine.input().feedKey(rig.settings().changeCameraKB, true);
        rig.frame();
        rig.engine.input().feedKey(rig.settings().changeCameraKB, false);
        rig.run(0.1f);
    }
    // Whether the view looks at the car from where it stands.
    bool looksAtCar() {
        Transform& view = chase->transform();
        const glm::vec3 to = glm::normalize(rig.car->transform().position() - view.position());
        return glm::dot(view.forward(), to) > 0.99f;
    }
};

TEST(TracksideCameraTest, FilmsFromTheNearestStationThenTheKeyStepsThroughTheOthersThatSeeTheCar) {
    TracksideScene s;
    s.pressCameraKey();
    ASSERT_EQ(s.chase->cameraMode, CameraMode::FIXED);
    EXPECT_EQ(s.trackside->station, 0);
    EXPECT_NEAR(glm::distance(s.chase->transform().position(), glm::vec3(12, 4, 0)), 0.0f, 1e-3f);
    EXPECT_TRUE(s.looksAtCar());

    // The far station and the still shot facing away do not see the car.
    s.pressCameraKey();
    EXPECT_EQ(s.chase->cameraMode, CameraMode::FIXED);
    EXPECT_EQ(s.trackside->station, 1);
    EXPECT_NEAR(glm::distance(s.chase->transform().position(), glm::vec3(-30, 4, 10)), 0.0f, 1e-3f);
    EXPECT_TRUE(s.looksAtCar());

    s.pressCameraKey();
    EXPECT_EQ(s.chase->cameraMode, CameraMode::TPS);
    EXPECT_EQ(s.chase->transform().parent(), nullptr);

    // Back to the trackside view: it starts again from the nearest.
    s.pressCameraKey();
    ASSERT_EQ(s.chase->cameraMode, CameraMode::FIXED);
    EXPECT_EQ(s.trackside->station, 0);
}

TEST(TracksideCameraTest, AWallInTheWayHandsOverAndWithNoStationInSightItRoamsAheadOfTheCar) {
    TracksideScene s;
    s.pressCameraKey();
    ASSERT_EQ(s.trackside->station, 0);

    SceneObject& wall = s.rig.engine.createObject("Wall");
    wall.transform().localPosition = {6, 2, 0};
    wall.addComponent<BoxCollider>().setSize({1, 6, 6});
    s.rig.run(0.2f);
    EXPECT_EQ(s.trackside->station, 1);
    EXPECT_TRUE(s.looksAtCar());

    for (auto& station : s.trackside->stations) station.range = 0.1f;
    s.rig.run(0.2f);
    EXPECT_EQ(s.trackside->station, -1);
    EXPECT_EQ(s.chase->cameraMode, CameraMode::FIXED);
    const glm::vec3 ahead = s.chase->transform().position() - s.rig.car->transform().position();
    EXPECT_GT(glm::dot(ahead, s.rig.car->transform().forward()), 10.0f) << "waits ahead of the car";
    EXPECT_TRUE(s.looksAtCar());
}

}  // namespace
}  // namespace cs::testing
