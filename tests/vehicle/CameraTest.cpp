// The chase camera on a stock AE86 on the floor: the mode cycle on the
// camera key (with and without the car's anchors), the trailing view at rest,
// driving and reversing, the car-sized distance, and the impact shake.

#include "support/CarRig.h"

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/physics/Collision.h"
#include "engine/render/Camera.h"
#include "vehicle/VHX_Camera.h"
#include "vehicle/VHX_CameraConfig.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cs::testing {
namespace {

// A rig like a track scene's: root with the chase camera, a pivot child
// carrying the engine camera. The car is handed over the way the spawner does
// it, by setting playerCar only.
struct CameraScene {
    CarRig rig;
    VHX_Camera* chase = nullptr;
    Camera* eye = nullptr;
    SceneObject* pivot = nullptr;

    explicit CameraScene(bool anchors = false, glm::quat carRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                         bool config = false) {
        rig.spawn("AE86");
        Transform& car = rig.car->transform();
        car.localRotation = carRotation;
        // The car templates carry both anchors; a car without them drops them.
        if (!anchors) {
            for (const char* a : {"CameraAnchors/Hood", "CameraAnchors/Wheel"}) {
                SceneObject& o = car.find(a)->object();
                o.transform().setParent(nullptr);
                o.destroy();
            }
            rig.frame();
        }
        if (config) rig.car->object().addComponent<VHX_CameraConfig>();
        SceneObject& root = rig.engine.createObject("ChaseCamera");
        chase = &root.addComponent<VHX_Camera>();
        pivot = &rig.engine.createObject("Pivot", &root.transform());
        eye = &rig.engine.createObject("Camera", &pivot->transform()).addComponent<Camera>();
        chase->pivot = pivot;
        chase->playerCar = &rig.car->object();
    }

    Transform& car() { return rig.car->transform(); }
    Transform& cam() { return chase->transform(); }

    void pressCameraKey() {
        rig.engine.input().feedKey(rig.settings().changeCameraKB, true);
        rig.frame();
        rig.engine.input().feedKey(rig.settings().changeCameraKB, false);
    }
    // Holds the body at a velocity along the car's forward axis for some seconds.
    void drive(float forwardMs, float seconds) {
        const int n = static_cast<int>(std::lround(seconds / CarRig::kStep));
        for (int i = 0; i < n; ++i) {
            rig.body().setVelocity(car().forward() * forwardMs);
            rig.frame();
        }
    }
    // Signed distance of the rig ahead of the car along the car's forward axis.
    float rigAhead() { return glm::dot(cam().position() - car().position(), car().forward()); }
};

TEST(CameraTest, SpawnerHandoverCompletesSetUpOnNextFrame) {
    CameraScene s;
    s.rig.frame();
    EXPECT_EQ(s.chase->playerRigid.get(), s.rig.car->rigid.get());
    EXPECT_EQ(s.chase->cam.get(), s.eye);
    EXPECT_EQ(s.chase->cameraMode, CameraMode::TPS);
    EXPECT_FALSE(s.chase->hoodCam);
    EXPECT_FALSE(s.chase->wheelCam);
    EXPECT_FALSE(s.chase->fixedCam);
}

TEST(CameraTest, CameraKeyWithoutAnchorsSkipsEveryAnchorModeBackToTps) {
    CameraScene s;
    s.rig.run(0.5f);
    LogCapture log(s.rig.engine.log());

    // FPS is passed in the key's frame; WHEEL and FIXED take one frame each.
    s.pressCameraKey();
    EXPECT_EQ(s.chase->cameraMode, CameraMode::WHEEL);
    s.rig.frame();
    EXPECT_EQ(s.chase->cameraMode, CameraMode::FIXED);
    s.rig.frame();
    EXPECT_EQ(s.chase->cameraMode, CameraMode::TPS);
    EXPECT_EQ(s.chase->cameraSwitchCount, 0);
    s.rig.run(0.2f);
    EXPECT_EQ(s.chase->cameraMode, CameraMode::TPS);
    EXPECT_EQ(log.count("change camera"), 1);
    EXPECT_EQ(s.cam().parent(), nullptr);
}

TEST(CameraTest, CameraKeyWithAnchorsRidesHoodThenWheelThenReturnsToTrailing) {
    CameraScene s(/*anchors=*/true);
    s.rig.run(0.5f);
    Transform* hood = s.car().find("CameraAnchors/Hood");
    Transform* wheel = s.car().find("CameraAnchors/Wheel");

    s.pressCameraKey();
    EXPECT_EQ(s.chase->cameraMode, CameraMode::FPS);
    EXPECT_EQ(s.cam().parent(), hood);
    EXPECT_NEAR(glm::distance(s.cam().position(), hood->position()), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s.chase->targetFieldOfView, 70.0f);
    s.rig.run(3.0f);
    EXPECT_EQ(s.cam().parent(), hood) << "the rig rides with the hood anchor";
    EXPECT_NEAR(s.eye->fieldOfView, 70.0f, 0.1f);

    s.pressCameraKey();
    EXPECT_EQ(s.chase->cameraMode, CameraMode::WHEEL);
    EXPECT_EQ(s.cam().parent(), wheel);
    EXPECT_FLOAT_EQ(s.chase->targetFieldOfView, 60.0f);

    // No trackside camera in the scene: FIXED is skipped, TPS detaches the rig.
    s.pressCameraKey();
    s.rig.frame();
    EXPECT_EQ(s.chase->cameraMode, CameraMode::TPS);
    EXPECT_EQ(s.cam().parent(), nullptr);

    // A new car hand-over resets the mode but not the cycle position.
    s.pressCameraKey();
    ASSERT_EQ(s.chase->cameraMode, CameraMode::FPS);
    s.chase->SetPlayerCar(s.rig.car->object());
    EXPECT_EQ(s.chase->cameraMode, CameraMode::TPS);
    EXPECT_EQ(s.chase->cameraSwitchCount, 1);
}

TEST(CameraTest, AtRestTheViewSitsBehindAndHalfAMetreLowWithFieldOfView60) {
    CameraScene s;
    s.rig.run(4.0f);
    EXPECT_NEAR(s.eye->fieldOfView, 60.0f, 0.05f);
    EXPECT_NEAR(s.cam().position().y, s.car().position().y + 2.0f - 0.5f, 0.02f);
    EXPECT_LT(s.rigAhead(), -5.0f);
    // It looks at the point 1 m above the car.
    const glm::vec3 toTarget = glm::normalize(s.car().position() + glm::vec3(0, 1, 0) - s.cam().position());
    EXPECT_GT(glm::dot(s.cam().forward(), toTarget), 0.9999f);
}

struct DriveCase {
    const char* name;
    float forwardMs;
    float expectedAhead;  // m along the car's forward axis (the distance is 6)
};

class CameraDriveTest : public ::testing::TestWithParam<DriveCase> {};

TEST_P(CameraDriveTest, TrailsAtDistanceOnTheSideTheCarComesFrom) {
    const DriveCase c = GetParam();
    CameraScene s;
    s.rig.run(2.1f);  // engine start
    s.drive(c.forwardMs, 4.0f);

    EXPECT_NEAR(s.rigAhead(), c.expectedAhead, 0.3f) << c.name;
    glm::vec3 flat = s.cam().position() - s.car().position();
    flat.y = 0.0f;
    EXPECT_NEAR(glm::length(flat), 6.0f, 0.3f) << c.name;
    // Above 20 km/h forward the drop is gone; the field of view follows the speed.
    const float kmh = c.forwardMs * 3.6f;
    EXPECT_NEAR(s.chase->speed, kmh, 1.0f) << c.name;
    const float wanted = 55.0f + 15.0f * std::clamp(kmh / 150.0f, 0.0f, 1.0f) + 5.0f;
    EXPECT_NEAR(s.eye->fieldOfView, wanted, 0.5f) << c.name;
    if (kmh >= 20.0f) {
        EXPECT_NEAR(s.cam().position().y, s.car().position().y + 2.0f, 0.1f) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(CameraSpeeds, CameraDriveTest,
                         ::testing::Values(DriveCase{"forward 72 km/h", 20.0f, -6.0f},
                                           DriveCase{"forward 180 km/h", 50.0f, -6.0f},
                                           DriveCase{"slow reverse 7 km/h stays behind", -2.0f, -6.0f},
                                           DriveCase{"reverse 29 km/h swings ahead", -8.0f, 6.0f}),
                         [](const auto& param) { return std::to_string(param.index); });

TEST(CameraTest, SidewaysSlideRollsTheViewAwayFromTheSlide) {
    CameraScene s;
    s.rig.run(2.1f);
    for (int i = 0; i < 60; ++i) {
        s.rig.body().setVelocity(s.car().forward() * 20.0f + s.car().right() * 10.0f);
        s.rig.frame();
    }
    // 10 m/s to the right: roll of -15 * 10 / 50 = -3 degrees.
    EXPECT_NEAR(s.chase->tiltAngle, -3.0f, 0.3f);
}

// A donut at 60 km/h: the car slides round a 25 m circle with its nose 35
// degrees inside the travel, turning as fast as its path does (38 degrees a
// second). The view must keep it in the middle third of the screen and look
// along the path rather than trail the nose round, in both directions.
TEST(CameraTest, DonutAt60KeepsTheCarInTheMiddleThirdLookingAlongItsPath) {
    constexpr float kSpeedMs = 60.0f / 3.6f, kRadiusM = 25.0f, kSlipDeg = 35.0f;
    for (const float turn : {1.0f, -1.0f}) {  // right, left
        CameraScene s;
        s.rig.run(2.1f);  // engine start
        const Platform& screen = s.rig.engine.platform();
        const float w = static_cast<float>(screen.screenWidth), h = static_cast<float>(screen.screenHeight);
        const float omega = kSpeedMs / kRadiusM;  // rad/s
        const glm::vec3 centre = s.car().position() + glm::vec3(turn * kRadiusM, 0.0f, 0.0f);
        int outside = 0, nearerTheNose = 0;
        float worstFromPath = 0.0f;
        const int frames = static_cast<int>(12.0f / CarRig::kStep);
        for (int i = 0; i < frames; ++i) {
            // Travel along the circle; the nose turned further into it.
            const float course = turn * omega * static_cast<float>(i) * CarRig::kStep;
            const glm::vec3 travel(std::sin(course), 0.0f, std::cos(course));
            const glm::vec3 fromCentre = glm::vec3(-std::cos(course), 0.0f, std::sin(course)) * (turn * kRadiusM);
            s.rig.body().setPosition(glm::vec3(centre.x, s.car().position().y, centre.z) + fromCentre);
            s.rig.body().setRotation(glm::angleAxis(course + turn * glm::radians(kSlipDeg), glm::vec3(0, 1, 0)));
            s.rig.body().setVelocity(travel * kSpeedMs);
            s.rig.body().setAngularVelocity(glm::vec3(0.0f, turn * omega, 0.0f));
            s.rig.frame();
            if (i * CarRig::kStep < 2.0f) continue;  // the view settles into the turn
            const glm::vec3 p = s.eye->worldToScreenPoint(s.car().position() + glm::vec3(0.0f, 0.5f, 0.0f));
            if (p.z <= 0.0f || p.x < w / 3.0f || p.x > 2.0f * w / 3.0f || p.y < h / 3.0f || p.y > 2.0f * h / 3.0f) ++outside;
            glm::vec3 look = s.eye->transform().forward();
            look.y = 0.0f;
            look = glm::normalize(look);
            glm::vec3 nose = s.car().forward();
            nose.y = 0.0f;
            nose = glm::normalize(nose);
            const float fromPath = glm::degrees(std::acos(std::clamp(glm::dot(look, travel), -1.0f, 1.0f)));
            const float fromNose = glm::degrees(std::acos(std::clamp(glm::dot(look, nose), -1.0f, 1.0f)));
            worstFromPath = std::max(worstFromPath, fromPath);
            if (fromNose < fromPath) ++nearerTheNose;
        }
        EXPECT_EQ(outside, 0) << "turn " << turn << ": frames with the car outside the middle third";
        EXPECT_EQ(nearerTheNose, 0) << "turn " << turn << ": frames looking nearer the nose than the path";
        EXPECT_LT(worstFromPath, kSlipDeg) << "turn " << turn;
    }
}

class CameraConfigTest : public ::testing::TestWithParam<float> {};

TEST_P(CameraConfigTest, SizesDistanceAndHeightToTheCarWhateverItsHeading) {
    const float yaw = GetParam();
    const glm::quat rotation = glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0));
    CameraScene s(false, rotation, /*config=*/true);
    s.rig.frame();
    // The AE86's largest half-extent is half its length.
    const float e = catalogueCar("AE86").length * 0.5f;
    EXPECT_NEAR(s.chase->distance, 2.5f * e, 0.05f * e);
    EXPECT_NEAR(s.chase->height, 0.5f * e, 0.01f * e);
    EXPECT_GT(glm::abs(glm::dot(s.car().rotation(), rotation)), 0.999f) << "the car is turned back";
}

INSTANTIATE_TEST_SUITE_P(CameraHeadings, CameraConfigTest, ::testing::Values(0.0f, 90.0f, 37.0f));

TEST(CameraTest, CameraConfigWithAutomaticOffCopiesItsOwnValues) {
    CarRig rig;
    rig.spawn("AE86");
    auto& config = rig.car->object().addComponent<VHX_CameraConfig>();
    config.automatic = false;
    config.distance = 7.5f;
    config.height = 1.25f;
    auto& chase = rig.engine.createObject("ChaseCamera").addComponent<VHX_Camera>();
    chase.SetPlayerCar(rig.car->object());
    rig.frame();
    EXPECT_FLOAT_EQ(chase.distance, 7.5f);
    EXPECT_FLOAT_EQ(chase.height, 1.25f);
}

// An impact of the given relative velocity with the first contact's normal.
Collision impact(glm::vec3 relativeVelocity, glm::vec3 normal) {
    Collision c;
    c.relativeVelocity = relativeVelocity;
    ContactPoint p;
    p.normal = normal;
    c.contacts.push(p);
    return c;
}

TEST(CameraTest, HeadOnImpactDropsFieldOfViewThenShakeDecays) {
    CameraScene s;
    s.rig.run(4.0f);
    const float fov = s.eye->fieldOfView;
    // The car runs into a wall ahead at 10 m/s.
    s.chase->Collision(impact({0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, -1.0f}));
    EXPECT_NEAR(s.chase->targetFieldOfView, fov - 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s.chase->index, 2.0f);
    EXPECT_GT(glm::length(s.chase->collisionPos), 0.5f);

    float peak = 0.0f;
    float lowestFov = fov;
    for (int i = 0; i < 25; ++i) {
        s.rig.frame();
        peak = std::max(peak, glm::length(s.pivot->transform().localPosition));
        lowestFov = std::min(lowestFov, s.eye->fieldOfView);
    }
    EXPECT_GT(peak, 0.1f) << "the pivot takes the shake";
    EXPECT_LT(lowestFov, fov - 0.3f) << "the view narrows after the hit";
    s.rig.run(4.0f);
    EXPECT_LT(glm::length(s.chase->collisionPos), 1e-3f);
    EXPECT_LT(glm::length(s.pivot->transform().localPosition), 1e-3f);
    EXPECT_GT(std::fabs(s.pivot->transform().localRotation.w), 0.99999f);
    EXPECT_LE(s.chase->index, 0.0f);
    EXPECT_NEAR(s.eye->fieldOfView, 60.0f, 0.05f);
}

struct NoShakeCase {
    const char* name;
    glm::vec3 relativeVelocity;
    bool fromAbove;  // normal along the rig's up
    bool inFps;
};

TEST(CameraTest, ImpactsThatDoNotShake) {
    const std::vector<NoShakeCase> cases = {
        {"below threshold", {0.0f, 0.0f, -4.0f}, false, false},
        {"landing from above", {0.0f, -20.0f, 0.0f}, true, false},
        {"not in third-person", {0.0f, 0.0f, -20.0f}, false, true},
    };
    for (const NoShakeCase& c : cases) {
        CameraScene s(/*anchors=*/true);
        s.rig.run(0.5f);
        if (c.inFps) s.pressCameraKey();
        const float target = s.chase->targetFieldOfView;
        const glm::vec3 n = c.fromAbove ? s.cam().up() : glm::vec3(0.0f, 0.0f, -1.0f);
        s.chase->Collision(impact(c.relativeVelocity, n));
        EXPECT_EQ(s.chase->collisionPos, glm::vec3(0.0f)) << c.name;
        EXPECT_EQ(s.chase->index, 0.0f) << c.name;
        EXPECT_EQ(s.chase->targetFieldOfView, target) << c.name;
    }
}

TEST(CameraTest, InactiveCarFreezesTheRig) {
    CameraScene s;
    s.rig.run(1.0f);
    const glm::vec3 before = s.cam().position();
    s.rig.car->object().setActive(false);
    s.rig.engine.input().feedKey(s.rig.settings().changeCameraKB, true);
    s.rig.run(0.5f);
    EXPECT_EQ(s.cam().position(), before);
    EXPECT_EQ(s.chase->cameraSwitchCount, 0);
}

}  // namespace
}  // namespace cs::testing
