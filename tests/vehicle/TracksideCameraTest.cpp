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
#include <glm/trigonometric.hpp>

#include <cmath>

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

// A station films the car as large 15 m off as 80 m off (the metres round
// the car that fill the picture's height stay about the same), and the
// view opens on it with that picture at once, as a cut, not a zoom.
TEST(TracksideCameraTest, AStationZoomsSoTheCarIsAsLargeNearAndFar) {
    for (float off : {15.0f, 40.0f, 80.0f}) {
        SCOPED_TRACE(off);
        TracksideScene s;
        s.trackside->stations[0].position = {off, 4, 0};
        for (std::size_t i = 1; i < s.trackside->stations.size(); ++i) s.trackside->stations[i].range = 0.1f;
        s.pressCameraKey();
        ASSERT_EQ(s.trackside->station, 0);
        EXPECT_TRUE(s.looksAtCar());
        ASSERT_TRUE(s.chase->cam);
        const float fov = s.chase->cam->fieldOfView;
        EXPECT_NEAR(fov, s.chase->targetFieldOfView, 0.5f) << "cut straight to the station's picture";
        const float toCar = glm::distance(s.chase->transform().position(), s.rig.car->transform().position());
        const float across = 2.0f * toCar * std::tan(glm::radians(fov) * 0.5f);
        EXPECT_GT(across, 8.0f);
        EXPECT_LT(across, 14.0f) << "metres round the car in the picture's height";
    }
}

// A still shot that has the car in its picture is shown before the nearer
// turning stations: the shot the track set up for that corner.
TEST(TracksideCameraTest, AStillShotWithTheCarInItsPictureComesFirst) {
    TracksideScene s;
    s.trackside->stations[3] = {{-40, 10, 0}, {0, 0, 0}, 30.0f, false, 35.0f};
    s.pressCameraKey();
    ASSERT_EQ(s.trackside->station, 3);
    EXPECT_NEAR(s.chase->cam->fieldOfView, 35.0f, 0.5f);
    const glm::vec3 toCovers = glm::normalize(glm::vec3(0, 0, 0) - s.chase->transform().position());
    EXPECT_GT(glm::dot(s.chase->transform().forward(), toCovers), 0.999f) << "held still on its corner";

    // Out of its picture, the nearest turning station takes over.
    s.trackside->stations[3].fieldOfView = 1.0f;
    s.rig.run(0.2f);
    EXPECT_EQ(s.trackside->station, 0);
}

}  // namespace
}  // namespace cs::testing
