// Stability helpers of the controller, on a stock AE86 at rest on the floor:
// the speed factor, the steering helper, the traction helper, the stability
// check and the anti-roll bars. The helpers are called directly, between
// frames, with the body's motion and the wheels' steer angles set by hand
// (through VHX_CarControllerV3_TestAccess).

#include "support/CarRig.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace cs::testing {
struct HelpersTag;
}  // namespace cs::testing

namespace cs {
template <>
struct VHX_CarControllerV3_TestAccess<testing::HelpersTag> {
    static void helperQUpdate(VHX_CarControllerV3& car) { car.helperQUpdate(); }
    static void SteerHelper(VHX_CarControllerV3& car) { car.SteerHelper(); }
    static void TractionHelper(VHX_CarControllerV3& car) { car.TractionHelper(); }
    static void ESPBrake(VHX_CarControllerV3& car) { car.ESPBrake(); }
    static float AntiRollTravel(VHX_WheelCollider& wheel, bool& grounded) {
        return VHX_CarControllerV3::AntiRollTravel(wheel, grounded);
    }
    static void AntiRollForces(const VHX_CarControllerV3& car, const float t[4], const bool g[4], float f[4]) {
        car.AntiRollForces(t, g, f);
    }
};
}  // namespace cs

namespace cs::testing {
namespace {

using Access = VHX_CarControllerV3_TestAccess<HelpersTag>;

// A car settled on the floor with the engine running and no camber (so the
// wheel objects stand upright); the controller's own steps run in frames, but
// no frame runs between setting values and measuring.
struct HelperRig {
    HelperRig() {
        rig.stockSave("AE86");
        rig.storeElement("AE86", "FRONTCAMBER", 10);
        rig.storeElement("AE86", "REARCAMBER", 10);
        car = &rig.spawn();
        rig.run(2.1f);
    }
    void steer(float degrees) {
        rig.wheel(0).wheelCollider().steerAngle = degrees;
        rig.wheel(1).wheelCollider().steerAngle = degrees;
    }
    // Sets a velocity in the car's own axes (m/s).
    void velocity(glm::vec3 local) { rig.body().setVelocity(car->transform().transformDirection(local)); }
    CarRig rig;
    VHX_CarControllerV3* car = nullptr;
};

TEST(StabilityHelpers, SpeedFactorFadesInUpTo1Point5TimesTheHighSpeedScale) {
    struct Case { float speed, scale, q; };
    const Case cases[] = {
        {0.0f, 100.0f, 0.0f},
        {75.0f, 100.0f, 0.5f},
        {150.0f, 100.0f, 1.0f},
        {220.0f, 100.0f, 1.0f},
        {60.0f, 200.0f, 0.2f},
    };
    HelperRig h;
    for (const Case& c : cases) {
        h.car->speed = c.speed;
        h.car->highspeedsteerAngleAtspeed = c.scale;
        Access::helperQUpdate(*h.car);
        EXPECT_FLOAT_EQ(h.car->helperQ, c.q) << c.speed << " km/h, scale " << c.scale;
    }
}

TEST(StabilityHelpers, SteeringHelperPullsTheYawRateTowardTheSteering) {
    struct Case { const char* name; float helperQ, vz, steer, yawRateChange; };
    // Δω = helperQ × 0.1 × (±10° × clamp(vz, -10, 10) / 500).
    const Case cases[] = {
        {"forward, steered right", 1.0f, 20.0f, 10.0f, 0.02f},
        {"forward, steered left", 1.0f, 5.0f, -10.0f, -0.01f},
        {"reversing turns the correction round", 1.0f, -20.0f, 10.0f, -0.02f},
        {"no forward speed, no correction", 1.0f, 0.0f, 10.0f, 0.0f},
        {"half strength", 0.5f, 20.0f, 10.0f, 0.01f},
        {"at standstill strength (helperQ 0) nothing", 0.0f, 20.0f, 10.0f, 0.0f},
    };
    HelperRig h;
    auto& car = *h.car;
    ASSERT_TRUE(car.steeringDirection && car.velocityDirection) << "made at start-up";
    EXPECT_EQ(car.steeringDirection->name, "Steering Direction");
    EXPECT_EQ(car.velocityDirection->name, "Velocity Direction");
    for (const Case& c : cases) {
        car.helperQ = c.helperQ;
        car.velocityDirection->transform().localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        h.rig.body().setAngularVelocity(glm::vec3(0.0f));
        h.velocity({0.0f, 0.0f, c.vz});
        h.steer(c.steer);
        car.oldRotation = car.transform().eulerAngles().y;
        Access::SteerHelper(car);
        const float change = glm::dot(h.rig.body().angularVelocity(), car.transform().up());
        EXPECT_NEAR(change, c.yawRateChange, 1e-5f) << c.name;
        EXPECT_NEAR(car.velocityAngle, 0.0f, 1e-6f) << c.name;
    }

    // The direction of travel follows a share of a small yaw change and
    // ignores a jump of 10 degrees or more.
    struct Turn { float yawChange, turned; };
    const Turn turns[] = {{4.0f, 0.2f}, {-6.0f, -0.3f}, {12.0f, 0.0f}};
    for (const Turn& t : turns) {
        car.helperQ = 1.0f;
        h.velocity({0.0f, 0.0f, 20.0f});
        h.steer(0.0f);
        const float y = car.transform().eulerAngles().y;
        car.oldRotation = y - t.yawChange;
        const glm::vec3 before = h.rig.body().velocity();
        Access::SteerHelper(car);
        const glm::vec3 after = h.rig.body().velocity();
        // Heading change seen from above, positive to the right.
        const float turned = glm::degrees(std::atan2(after.x, after.z) - std::atan2(before.x, before.z));
        EXPECT_NEAR(turned, t.turned, 1e-3f) << "yaw change " << t.yawChange;
        EXPECT_NEAR(glm::length(after), glm::length(before), 1e-3f) << "yaw change " << t.yawChange;
        EXPECT_EQ(car.oldRotation, y);
    }
}

TEST(StabilityHelpers, SteeringHelperNeedsEveryWheelOnTheGround) {
    HelperRig h;
    auto& car = *h.car;
    // A tiny radius lifts the front-left wheel off the floor.
    h.rig.wheel(0).wheelCollider().radius = 0.02f;
    h.rig.frame();
    ASSERT_FALSE(h.rig.wheel(0).wheelCollider().isGrounded());
    ASSERT_TRUE(h.rig.wheel(1).wheelCollider().isGrounded());
    car.helperQ = 1.0f;
    car.oldRotation = 123.0f;
    h.rig.body().setAngularVelocity(glm::vec3(0.0f));
    h.velocity({0.0f, 0.0f, 20.0f});
    h.steer(10.0f);
    Access::SteerHelper(car);
    EXPECT_EQ(h.rig.body().angularVelocity(), glm::vec3(0.0f));
    EXPECT_EQ(car.oldRotation, 123.0f);
}

TEST(StabilityHelpers, TractionHelperLoosensAFrontWheelSteeredAgainstTheSlide) {
    struct Case {
        const char* name;
        glm::vec3 v;
        float fl, fr, yawRate, helperQ, strength;
        float angle, flFactor, frFactor;
    };
    // Moving forward and to the left at 10 and 5 m/s: angle = atan(0.5) = 0.4636.
    const glm::vec3 left(-5.0f, 0.0f, 10.0f);
    const Case cases[] = {
        {"at rest", glm::vec3(0.0f), 10.0f, 10.0f, 0.0f, 1.0f, 0.1f, 0.0f, 0.97f, 0.97f},
        {"sliding left, steered left", left, -10.0f, -10.0f, 2.0f, 1.0f, 0.1f, 0.4636f, 0.8f, 0.8f},
        {"sliding left, steered right", left, 10.0f, 10.0f, 2.0f, 1.0f, 0.1f, 0.4636f, 0.97f, 0.97f},
        {"sliding right, steered right", glm::vec3(5.0f, 0.0f, 10.0f), 10.0f, 10.0f, -2.0f, 1.0f, 0.1f, -0.4636f, 0.8f, 0.8f},
        {"straight wheels", left, 0.0f, 0.0f, 2.0f, 1.0f, 0.1f, 0.4636f, 0.97f, 0.97f},
        {"one wheel each way", left, -10.0f, 10.0f, 2.0f, 1.0f, 0.1f, 0.4636f, 0.8f, 0.97f},
        {"a strong helper spinning fast: no grip left", left, -10.0f, -10.0f, 3.0f, 1.0f, 0.5f, 0.4636f, 0.0f, 0.0f},
        {"helperQ 0 keeps full grip", left, -10.0f, -10.0f, 2.0f, 0.0f, 0.1f, 0.4636f, 1.0f, 1.0f},
        {"moving purely sideways", glm::vec3(-8.0f, 0.0f, 0.0f), -10.0f, -10.0f, 2.0f, 1.0f, 0.1f, 1.5708f, 0.8f, 0.8f},
    };
    HelperRig h;
    auto& car = *h.car;
    for (const Case& c : cases) {
        h.velocity(c.v);
        h.rig.body().setAngularVelocity(car.transform().up() * c.yawRate);
        h.rig.wheel(0).wheelCollider().steerAngle = c.fl;
        h.rig.wheel(1).wheelCollider().steerAngle = c.fr;
        car.helperQ = c.helperQ;
        car.tractionHelperStrength = c.strength;
        Access::TractionHelper(car);
        EXPECT_NEAR(car.angle, c.angle, 1e-3f) << c.name;
        EXPECT_NEAR(car.angularVelo, c.yawRate, 1e-3f) << c.name;
        EXPECT_NEAR(h.rig.wheel(0).tractionHelpedSidewaysStiffness, c.flFactor, 1e-4f) << c.name;
        EXPECT_NEAR(h.rig.wheel(1).tractionHelpedSidewaysStiffness, c.frFactor, 1e-4f) << c.name;
        EXPECT_EQ(h.rig.wheel(2).tractionHelpedSidewaysStiffness, 1.0f) << c.name;
        EXPECT_EQ(h.rig.wheel(3).tractionHelpedSidewaysStiffness, 1.0f) << c.name;
    }
}

TEST(StabilityHelpers, StabilityCheckBrakesAFrontWheelOnlyWhenBothAxlesSlide) {
    struct Case {
        const char* name;
        float front, rear;
        bool over, under, act;
        float fl, fr;  // front brake torques afterwards; -1 = the braking step's torque kept
    };
    const Case cases[] = {
        {"both axles, rear sliding right", 0.3f, 0.6f, true, false, true, 0.0f, 750.0f},
        {"both axles, rear sliding left", -0.3f, -0.6f, true, false, true, 750.0f, 0.0f},
        {"both exactly at the threshold", 0.25f, 0.25f, true, false, true, 0.0f, 312.5f},
        {"rear axle only", 0.0f, 0.6f, false, true, true, -1.0f, -1.0f},
        {"front axle only", 0.3f, 0.1f, true, false, true, -1.0f, -1.0f},
        {"neither", 0.1f, -0.1f, false, false, false, -1.0f, -1.0f},
    };
    HelperRig h;
    auto& car = *h.car;
    car.brakeTorque = 2500.0f;
    car.ESPStrength = 0.5f;
    car.ABS = false;
    for (const Case& c : cases) {
        h.rig.wheel(0).wheelCollider().brakeTorque = 123.0f;
        h.rig.wheel(1).wheelCollider().brakeTorque = 123.0f;
        car.frontSlip = c.front;
        car.rearSlip = c.rear;
        Access::ESPBrake(car);
        EXPECT_EQ(car.overSteering, c.over) << c.name;
        EXPECT_EQ(car.underSteering, c.under) << c.name;
        EXPECT_EQ(car.ESPAct, c.act) << c.name;
        EXPECT_FLOAT_EQ(h.rig.wheel(0).wheelCollider().brakeTorque, c.fl < 0.0f ? 123.0f : c.fl) << c.name;
        EXPECT_FLOAT_EQ(h.rig.wheel(1).wheelCollider().brakeTorque, c.fr < 0.0f ? 123.0f : c.fr) << c.name;
    }
}

TEST(StabilityHelpers, AntiRollBarsResistRollAndIgnoreAWheelInTheAir) {
    struct Case { const char* name; float t[4]; bool g[4]; float f[4]; };
    // Stiffness front 1000, rear 2000, each side 3000; forces along each
    // wheel's up axis (FL, FR, RL, RR), positive lifting the body there.
    const Case cases[] = {
        {"equal compression", {0.5f, 0.5f, 0.5f, 0.5f}, {true, true, true, true}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"front left extended", {0.6f, 0.4f, 0.5f, 0.5f}, {true, true, true, true}, {-500.0f, 500.0f, 300.0f, -300.0f}},
        {"rear left extended", {0.5f, 0.5f, 0.7f, 0.3f}, {true, true, true, true}, {600.0f, -600.0f, -1400.0f, 1400.0f}},
        {"front left in the air", {1.0f, 0.5f, 0.5f, 0.5f}, {false, true, true, true}, {0.0f, 500.0f, 1500.0f, 0.0f}},
    };
    HelperRig h;
    auto& car = *h.car;
    car.antiRollFrontHorizontal = 1000.0f;
    car.antiRollRearHorizontal = 2000.0f;
    car.antiRollVertical = 3000.0f;
    for (const Case& c : cases) {
        float f[4];
        Access::AntiRollForces(car, c.t, c.g, f);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(f[i], c.f[i], 1e-3f) << c.name << ", wheel " << i;
    }

    // The travel of a real wheel: 1 - compression / distance on the ground
    // (equal on all four at rest), 1 in the air.
    for (int i = 0; i < 4; ++i) {
        WheelPhysics& w = h.rig.wheel(i).wheelCollider();
        bool grounded = false;
        const float t = Access::AntiRollTravel(h.rig.wheel(i), grounded);
        EXPECT_TRUE(grounded) << i;
        EXPECT_NEAR(t, 1.0f - w.compression() / w.suspensionDistance, 1e-3f) << i;
        EXPECT_NEAR(t, 1.0f - w.spring.targetPosition, 0.02f) << "at rest, wheel " << i;
    }
    // A grounded wheel without travel reads as compressed instead of dividing by zero.
    {
        WheelPhysics& w = h.rig.wheel(1).wheelCollider();
        const float distance = w.suspensionDistance;
        w.suspensionDistance = 0.0f;
        bool grounded = false;
        EXPECT_EQ(Access::AntiRollTravel(h.rig.wheel(1), grounded), 0.0f);
        EXPECT_TRUE(grounded);
        w.suspensionDistance = distance;
    }
    h.rig.wheel(0).wheelCollider().radius = 0.02f;
    h.rig.frame();
    bool grounded = true;
    EXPECT_EQ(Access::AntiRollTravel(h.rig.wheel(0), grounded), 1.0f);
    EXPECT_FALSE(grounded);
}

}  // namespace
}  // namespace cs::testing
