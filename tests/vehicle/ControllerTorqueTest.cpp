// Torque delivery, braking, steering, turbo, nitrous and flip recovery of the
// controller, on a stock AE86.

#include "support/CarRig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace cs::testing {
namespace {

using WheelType = VHX_CarControllerV3::WheelType;

float motor(CarRig& rig, int wheel) { return rig.wheel(wheel).wheelCollider().motorTorque; }
float brake(CarRig& rig, int wheel) { return rig.wheel(wheel).wheelCollider().brakeTorque; }

// The rear left tyre's mean forward slip over `frames` frames, leaving out the first `skip`.
float meanRearSlip(CarRig& rig, int frames, int skip = 0) {
    float sum = 0.0f;
    for (int i = 0; i < frames; ++i) {
        rig.frame();
        WheelHit hit;
        rig.wheel(2).wheelCollider().getGroundHit(hit);
        if (i >= skip) sum += hit.forwardSlip;
    }
    return sum / static_cast<float>(frames - skip);
}

// A running car at rest in first gear with the clutch engaged and full
// throttle: the gear curve is 1 at standstill, so each wheel's motor torque
// is the torque passed to it.
void readyToPass(CarRig& rig) {
    auto& car = *rig.car;
    rig.run(2.1f);
    car.canControl = false;  // the frame and step work stay out of the way
    car.engineRunning = true;
    car.fuelInput = 1.0f;
    car.gasInput = 1.0f;
    car.clutchInput = 0.0f;
    car.speed = 0.0f;
    car.currentGear = 0;
    car.direction = 1;
    car.engineTorque = 2000.0f;
    car.straightLineTraction = false;  // the torque passed, not what the tyre takes
}

TEST(ControllerTorque, SplitByDriveTypeAndTurbo) {
    struct Case { const char* name; WheelType type; float turboBoost, biased; float front, rear; };
    const Case cases[] = {
        {"rear drive", WheelType::RWD, 0.0f, 100.0f, 0.0f, 2000.0f},
        {"rear drive, full turbo 14", WheelType::RWD, 14.0f, 100.0f, 0.0f, 4000.0f},
        {"all-wheel drive halves", WheelType::AWD, 0.0f, 100.0f, 1000.0f, 1000.0f},
        {"all-wheel drive, turbo", WheelType::AWD, 14.0f, 100.0f, 2000.0f, 2000.0f},
        {"biased 100: rear only, no turbo", WheelType::BIASED, 14.0f, 100.0f, 0.0f, 2000.0f},
        {"biased 30", WheelType::BIASED, 0.0f, 30.0f, 1400.0f, 600.0f},
        {"front drive drives without a turbo", WheelType::FWD, 0.0f, 100.0f, 2000.0f, 0.0f},
        {"front drive, turbo", WheelType::FWD, 14.0f, 100.0f, 4000.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CarRig rig;
        auto& car = rig.spawn();
        readyToPass(rig);
        car._wheelTypeChoise = c.type;
        car.turboBoost = c.turboBoost;
        car.biasedWheelTorque = c.biased;
        car.TorqueSplit();
        EXPECT_FLOAT_EQ(motor(rig, 0), c.front) << c.name;
        EXPECT_FLOAT_EQ(motor(rig, 1), c.front) << c.name;
        EXPECT_FLOAT_EQ(motor(rig, 2), c.rear) << c.name;
        EXPECT_FLOAT_EQ(motor(rig, 3), c.rear) << c.name;
    }
}

TEST(ControllerTorque, NoDriveAboveTopSpeedOrWithTheEngineOff) {
    struct Case { const char* name; float overTop; bool running; float expected; };  // km/h over maxSpeed
    const Case cases[] = {
        {"at top speed", 0.0f, true, 2000.0f},
        {"above top speed", 0.5f, true, 0.0f},
        {"engine off", -1000.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        CarRig rig;
        auto& car = rig.spawn();
        readyToPass(rig);
        car.speed = std::max(0.0f, car.maxSpeed + c.overTop);
        car.engineRunning = c.running;
        car.TorqueSplit();
        EXPECT_FLOAT_EQ(motor(rig, 2), c.expected) << c.name;
        EXPECT_FLOAT_EQ(motor(rig, 3), c.expected) << c.name;
    }
}

// The traction limiter cuts wheelspin: a launch with it spins the rear wheels
// less than one without it (a wrong sign would feed the spin instead).
TEST(ControllerTorque, TractionLimiterHoldsWheelspinDown) {
    float meanSlip[2] = {0.0f, 0.0f};
    for (int tcs = 0; tcs < 2; ++tcs) {
        CarRig rig;
        auto& car = rig.spawn();
        rig.run(2.1f);
        car.TCS = tcs == 1;
        car.straightLineTraction = false;  // the limiter alone
        rig.pedals(1.0f, 0.0f);
        meanSlip[tcs] = meanRearSlip(rig, 100);
    }
    EXPECT_LT(meanSlip[1], meanSlip[0] * 0.9f) << "mean rear slip with the limiter " << meanSlip[1] << ", without "
                                              << meanSlip[0];
}

// The engine's power bounds what the driven wheels take: in a full-throttle
// run of an all-wheel-drive car, whose four tyres hold any torque, the sum of
// motor torque times wheel spin never passes the engine's power, and it
// reaches it (the limit is what holds the car back at speed).
TEST(ControllerTorque, DrivenWheelsNeverTakeMoreThanTheEnginesPower) {
    CarRig rig;
    auto& car = rig.spawn("R35", glm::vec3(0.0f, 0.0f, -4500.0f));
    rig.run(2.1f);
    rig.pedals(1.0f, 0.0f);
    float most = 0.0f;
    // The limit reads the spin the wheels had when the torque was set, the
    // step before, and the turbo's pressure of the frame before (the car
    // comes with a turbo; its pressure is set after the step).
    float spin[4] = {};
    for (int i = 0; i < 1500; ++i) {
        for (int w = 0; w < 4; ++w) spin[w] = rig.wheel(w).wheelCollider().angularVelocity();
        const float boost = car.turboBoost;
        rig.frame();
        const float power = car.EnginePower(1.0f + boost / 14.0f);
        float used = 0.0f;
        for (int w = 0; w < 4; ++w) used += std::max(0.0f, rig.wheel(w).wheelCollider().motorTorque * spin[w]);
        ASSERT_LE(used, power * 1.001f) << "step " << i << " at " << car.speed << " km/h";
        most = std::max(most, used / power);
    }
    EXPECT_GT(most, 0.99f) << "the power limit never bound";
    EXPECT_GT(car.speed, 200.0f);
}

// Going straight, the drive is held at the tyre's peak: a full-throttle
// launch of a strong rear-drive car keeps the rear slip near the peak's 0.2
// and gathers more speed than the same launch spinning its wheels without
// the hold (the power limit already takes some of that spin away).
TEST(ControllerTorque, StraightLaunchHoldsTheRearTyresAtTheirPeak) {
    float kmh[2] = {0.0f, 0.0f}, meanSlip[2] = {0.0f, 0.0f};
    for (int hold = 0; hold < 2; ++hold) {
        CarRig rig;
        // Half as much torque again as the strongest rear-drive car of the
        // catalogue: with the rear tyres loaded by the launch, the stock
        // engines' power alone keeps their spin near the peak.
        auto& car = rig.spawn("GT500", glm::vec3(0.0f, 0.0f, -1000.0f),
                              [](VHX_CarControllerV3& c) { c.menu_maxTorque *= 1.5f; });
        rig.run(2.1f);
        car.straightLineTraction = hold == 1;
        rig.pedals(1.0f, 0.0f);
        meanSlip[hold] = meanRearSlip(rig, 150, 50);  // past the first second's spin-up
        kmh[hold] = car.speed;
    }
    EXPECT_LT(meanSlip[1], 0.25f) << "rear slip held " << meanSlip[1] << ", free " << meanSlip[0];
    EXPECT_GT(meanSlip[0], 0.3f) << "without the hold the rear wheels spin";
    EXPECT_GT(kmh[1], kmh[0] * 1.03f) << "after 3 s: " << kmh[1] << " km/h held, " << kmh[0] << " free";
}

TEST(ControllerBraking, FootBrakeBalanceAndHandbrake) {
    struct Case { const char* name; float brakeFR, pedal, handbrake; float front, rear; };
    // Shares of the car's full foot-brake torque.
    const Case cases[] = {
        {"foot brake, 70 % front", 0.7f, 1.0f, 0.0f, 0.7f, 0.3f},
        {"foot brake, all on the front", 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {"half pedal", 0.7f, 0.5f, 0.0f, 0.35f, 0.15f},
        {"handbrake: rear only, the front keeps its last torque", 0.7f, 1.0f, 0.5f, 0.7f, 0.5f},
    };
    for (const Case& c : cases) {
        CarRig rig;
        auto& car = rig.spawn();
        rig.run(2.1f);
        car.canControl = false;
        car.brakeFR = c.brakeFR;
        car.brakeInput = c.pedal;
        car.handbrakeInput = 0.0f;
        car.Braking();
        car.brakeInput = 0.0f;
        car.handbrakeInput = c.handbrake;
        if (c.handbrake > 0.1f) car.Braking();
        const float full = car.brakeTorque;
        EXPECT_NEAR(brake(rig, 0), c.front * full, 0.01f) << c.name;
        EXPECT_NEAR(brake(rig, 1), c.front * full, 0.01f) << c.name;
        EXPECT_NEAR(brake(rig, 2), c.rear * full, 0.01f) << c.name;
        EXPECT_NEAR(brake(rig, 3), c.rear * full, 0.01f) << c.name;
    }
}

TEST(ControllerBraking, AntiLockReleasesSlippingWheelsButNotTheHandbrake) {
    // Foot brake with anti-lock from 60 km/h: no wheel stays locked, and a
    // wheel at or past the threshold gets no brake torque.
    {
        CarRig rig;
        auto& car = rig.spawn();
        rig.rollAt(60.0f / 3.6f);
        car.ABS = true;
        rig.pedals(0.0f, 1.0f);
        int lockedRun = 0, longestLockedRun = 0;
        for (int i = 0; i < 100 && rig.forwardSpeedMs() > 3.0f; ++i) {
            rig.frame();
            WheelHit hit;
            rig.wheel(0).wheelCollider().getGroundHit(hit);
            lockedRun = hit.forwardSlip < -0.9f ? lockedRun + 1 : 0;
            longestLockedRun = std::max(longestLockedRun, lockedRun);
        }
        EXPECT_LE(longestLockedRun, 3) << "front-left locked for " << longestLockedRun << " steps in a row";
    }
    // Handbrake with anti-lock on: the rear wheels lock and keep their torque.
    {
        CarRig rig;
        auto& car = rig.spawn();
        rig.rollAt(60.0f / 3.6f);
        car.ABS = true;
        rig.pedals(0.0f, 0.0f, 0.0f, 1.0f);
        rig.run(0.5f);
        WheelHit hit;
        rig.wheel(2).wheelCollider().getGroundHit(hit);
        EXPECT_LT(hit.forwardSlip, -0.9f);
        EXPECT_FLOAT_EQ(brake(rig, 2), car.brakeTorque);
        EXPECT_FLOAT_EQ(brake(rig, 3), car.brakeTorque);
    }
}

TEST(ControllerSteering, LockFallsWithSpeedAndCounterSteersAboveFirstGear) {
    struct Lock { float kmh, angle; };
    for (const Lock& l : {Lock{0.0f, 40.0f}, Lock{50.0f, 27.5f}, Lock{100.0f, 15.0f}, Lock{150.0f, 15.0f}}) {
        CarRig rig;
        auto& car = rig.spawn();
        rig.rollAt(l.kmh / 3.6f);
        rig.frame();
        EXPECT_NEAR(car.steerAngle, l.angle, 0.6f) << l.kmh << " km/h";
    }

    struct Case { const char* name; int gear; bool counter; float input, drift, expected; };
    const Case cases[] = {
        {"first gear follows the input only", 0, true, 0.5f, 0.3f, 20.0f},
        {"second gear adds the drift angle", 1, true, 0.5f, 0.3f, 32.0f},
        {"never beyond the lock", 1, true, 1.0f, 0.5f, 40.0f},
        {"nor the other way", 1, true, -1.0f, -0.5f, -40.0f},
        {"counter-steering off", 2, false, 0.5f, 0.3f, 20.0f},
    };
    CarRig rig;
    auto& car = rig.spawn();
    rig.frame();
    for (const Case& c : cases) {
        car.steerAngle = 40.0f;
        car.currentGear = c.gear;
        car.applyCounterSteering = c.counter;
        car.steerInput = c.input;
        car.driftAngle = c.drift;
        car.ApplySteering(rig.wheel(0));
        EXPECT_FLOAT_EQ(rig.wheel(0).wheelCollider().steerAngle, c.expected) << c.name;
        EXPECT_FLOAT_EQ(car.caliperRotationAngle, c.expected) << c.name;
    }
}

TEST(ControllerTurboAndNitrous, TurboFollowsThrottleAndNitrousEmptiesAndRefills) {
    CarRig rig;
    auto& car = rig.spawn();
    rig.run(2.1f);
    car.useTurbo = true;
    car.turboPSI = 14.0f;
    car.useRevLimiter = false;  // no throttle cuts while revving against the handbrake
    car.useNOS = true;
    rig.pedals(1.0f, 0.0f, 0.0f, 1.0f);
    rig.frame();
    EXPECT_FLOAT_EQ(car.turboBoost, 14.0f) << "full throttle gives full pressure at once";
    EXPECT_FALSE(car.firstBlow);

    car.boostInput = 2.5f;
    EXPECT_FLOAT_EQ(car._boostInput(), 2.5f);
    rig.run(2.0f);
    EXPECT_NEAR(car.NoS, 50.0f, 0.6f) << "25 per second";
    const float emptyAt = rig.runUntil(3.0f, [&] { return car.NoS <= 5.0f; });
    EXPECT_NEAR(emptyAt, 1.8f, 0.05f) << "from 50 to 5 at 25 per second";
    rig.run(0.5f);
    EXPECT_GT(car.NoS, 4.4f) << "use stops at 5";
    EXPECT_FLOAT_EQ(car._boostInput(), 1.0f);

    car.boostInput = 1.0f;
    const float empty = car.NoS;
    rig.run(2.4f);  // 2.9 s since the last use
    EXPECT_FLOAT_EQ(car.NoS, empty) << "no refill within 3 s of the last use";
    rig.run(1.1f);  // refilling from 3 s on
    EXPECT_NEAR(car.NoS - empty, 16.67f, 1.0f) << "then 16.7 per second";

    rig.pedals(0.0f, 0.0f, 0.0f, 1.0f);
    rig.run(1.0f);
    EXPECT_LT(car.turboBoost, 0.5f * car.turboPSI);
    EXPECT_TRUE(car.firstBlow) << "re-armed below half pressure";
}

TEST(ControllerFlipRecovery, CarOnItsSideIsSetUprightAndRaisedAfterThreeSeconds) {
    CarRig rig;
    auto& car = rig.spawn("AE86", glm::vec3(0.0f, 1.2f, 0.0f));
    rig.body().setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    float lastY = 0.0f;
    float resetAt = -1.0f;
    float raisedBy = 0.0f;
    for (int i = 0; i < 300 && resetAt < 0.0f; ++i) {
        lastY = rig.body().position().y;
        rig.frame();
        const glm::vec3 up = rig.body().rotation() * glm::vec3(0.0f, 1.0f, 0.0f);
        if (up.y > 0.999f) {
            resetAt = static_cast<float>(i + 1) * CarRig::kStep;
            raisedBy = rig.body().position().y - lastY;
        }
    }
    ASSERT_GT(resetAt, 0.0f) << "the car was set upright";
    EXPECT_GT(resetAt, 3.0f);
    EXPECT_LT(resetAt, 3.6f);
    EXPECT_NEAR(raisedBy, 3.0f, 0.1f);
    EXPECT_EQ(car.resetTime, 0.0f);
}

}  // namespace
}  // namespace cs::testing
