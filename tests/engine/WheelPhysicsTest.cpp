// The wheel model held to Newtonian figures: braking distances, cornering
// grip, a parked car, coasting, spin-down, rest compression, bad input and
// determinism. Each case builds a fresh engine with a floor and a test car.

#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/HeightFieldCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <string>
#include <vector>

namespace cs {
namespace {

// Builds a small car out of one rigid body and four wheel components, drives it through the engine
// frame by frame, and compares what it does with figures worked out by hand. CarSetup holds the
// numbers, CreateFloor and CreateTestCar turn them into scene objects, and TestCar gives the tests
// a handle for torque, brake and steering. The usual order is floor, car, some time to settle or
// roll in, then a start value, an input and the measurement. Time advances only through
// engine.frame, called directly or through SimulateSeconds and RollAt. A measurement taken before
// the settling time would include the suspension finding its balance.
constexpr float kG = 9.81f;
// Seconds per frame, so 50 frames make one simulated second. Loop limits below, such as 100, 250
// or 1000 steps, are counted in this unit and change their meaning if it changes.
constexpr float kStep = 0.02f;
// 100 / 3.6 = 27.78 m/s.
constexpr float k100kmh = 100.0f / 3.6f;

// A static box whose top face passes through `top`, tilted by `slopeDegrees`
// about x (positive raises +z).
BoxCollider& CreateFloor(Engine& engine, float slopeDegrees = 0.0f, glm::vec3 top = glm::vec3(0.0f)) {
    SceneObject& floor = engine.createObject("Floor");
    // A positive turn about x lowers +z, hence the minus sign. CreateTestCar uses the same
    // formula, so a car given the same angle stands flush on the slope.
    const glm::quat tilt = glm::angleAxis(glm::radians(-slopeDegrees), glm::vec3(1, 0, 0));
    floor.transform().localRotation = tilt;
    // The box is 1 m thick, so its centre lies half a metre below the surface. The offset is
    // rotated too, which keeps the top face passing through `top` at every tilt.
    floor.transform().localPosition = top + tilt * glm::vec3(0.0f, -0.5f, 0.0f);
    auto& box = floor.addComponent<BoxCollider>();
    // With the default `top` the floor reaches 1000 m each way along z. A car started at z = -900
    // therefore has about 1900 m of road ahead.
    box.setSize({400.0f, 1.0f, 2000.0f});
    return box;
}

// The default car. The values depend on each other: RestHeight combines radius, suspension travel,
// spring target and mount height, and the torques in the tests are chosen against this mass and
// radius. At rest a wheel carries about 1200 * 9.81 / 4 = 2943 N, so at grip 1 the ground can turn
// it with about 2943 * 0.33 = 971 N·m.
struct CarSetup {
    float mass = 1200.0f;
    glm::vec3 bodySize{1.8f, 0.6f, 4.2f};
    glm::vec3 centerOfMass{0.0f, -0.1f, 0.0f};
    float halfTrack = 0.8f;
    float halfWheelbase = 1.35f;
    float mountHeight = -0.1f;  // mount points relative to the body origin
    float radius = 0.33f;
    float suspensionDistance = 0.2f;
    SuspensionSpring spring{35000.0f, 4500.0f, 0.5f};
    // Peak grip 1 at slip 0.2, easing to 0.75 at slip 0.8. The sideways curve below has the same
    // heights but levels off sooner, at slip 0.5.
    FrictionCurve forward{0.2f, 1.0f, 0.8f, 0.75f, 1.0f};
    FrictionCurve sideways{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
};

// Plain pointers to components that live in the engine's scene, so a TestCar is of use only while
// its Engine exists. The tests declare the engine first in the same scope. Wheel order matters:
// drive() relies on 2 and 3 being the rear pair, steer() on 0 and 1 being the front pair.
struct TestCar {
    RigidBody* body = nullptr;
    std::array<WheelPhysics*, 4> wheels{};  // front left, front right, rear left, rear right

    // Torques and angles are fields on the wheels, so a value stays in force over later frames
    // until it is set again. To coast, a test has to call drive(0).
    void drive(float torquePerRearWheel) { wheels[2]->motorTorque = wheels[3]->motorTorque = torquePerRearWheel; }
    void brake(float torquePerWheel) {
        for (WheelPhysics* w : wheels) w->brakeTorque = torquePerWheel;
    }
    void steer(float degrees) { wheels[0]->steerAngle = wheels[1]->steerAngle = degrees; }
    glm::vec3 forward() const { return body->rotation() * glm::vec3(0, 0, 1); }
    // Length of the whole velocity, with the vertical part included, so a body still bobbing on
    // its springs does not count as stopped.
    float speed() const { return glm::length(body->velocity()); }
};

// Height of the body origin above the ground when every spring sits at its target.
float RestHeight(const CarSetup& s) {
    // With the defaults: 0.33 + 0.2 * (1 - 0.5) + 0.1 = 0.53 m. The mount height is negative,
    // below the body origin, so subtracting it adds to the result.
    return s.radius + s.suspensionDistance * (1.0f - s.spring.targetPosition) - s.mountHeight;
}

// A box body with four wheels, standing on ground whose surface passes
// through `ground` with the given tilt.
TestCar CreateTestCar(Engine& engine, const CarSetup& setup = {}, float slopeDegrees = 0.0f,
                      glm::vec3 ground = glm::vec3(0.0f)) {
    TestCar car;
    SceneObject& root = engine.createObject("Car");
    const glm::quat tilt = glm::angleAxis(glm::radians(-slopeDegrees), glm::vec3(1, 0, 0));
    root.transform().localRotation = tilt;
    // Starting at the rest height puts the springs at their target from the first frame, so the
    // car has little settling to do. The offset is tilted with the ground, so it is measured along
    // the slope's normal.
    root.transform().localPosition = ground + tilt * glm::vec3(0.0f, RestHeight(setup), 0.0f);
    auto& box = root.addComponent<BoxCollider>();
    box.setSize(setup.bodySize);
    // The raised box spans -0.1 to 0.5 m about the origin. At a rest height of 0.53 m its
    // underside is 0.43 m above the ground, so the wheels carry the car and not the box.
    box.setCenter({0.0f, 0.2f, 0.0f});
    car.body = &root.addComponent<RigidBody>();
    car.body->setMass(setup.mass);
    car.body->setCenterOfMass(setup.centerOfMass);
    // Without angular drag, the body's turning is slowed by the forces acting on it and not by a
    // built-in damping that would blur the measurements.
    car.body->setAngularDrag(0.0f);
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    for (int i = 0; i < 4; ++i) {
        SceneObject& w = engine.createObject(names[i], &root.transform());
        // Even indices go left (-x) and indices below 2 go to the front (+z), which gives the
        // order FL, FR, RL, RR that TestCar expects. The wheels are children of the car, so these
        // are positions in the car's own frame.
        w.transform().localPosition = {(i % 2 == 0 ? -1.0f : 1.0f) * setup.halfTrack, setup.mountHeight,
                                       (i < 2 ? 1.0f : -1.0f) * setup.halfWheelbase};
        WheelPhysics& wheel = w.addComponent<WheelPhysics>();
        wheel.radius = setup.radius;
        wheel.suspensionDistance = setup.suspensionDistance;
        wheel.spring = setup.spring;
        wheel.forwardFriction = setup.forward;
        wheel.sidewaysFriction = setup.sideways;
        car.wheels[static_cast<std::size_t>(i)] = &wheel;
    }
    return car;
}

void SimulateSeconds(Engine& engine, float seconds) {
    // Rounded rather than cut off: a float quotient such as 0.5 / 0.02 may land just below 25, and
    // truncation would then lose a step.
    const int steps = static_cast<int>(std::lround(seconds / engine.time().fixedDeltaTime));
    for (int i = 0; i < steps; ++i) engine.frame(engine.time().fixedDeltaTime);
}

// Holds the body at a forward speed for a second so the wheels roll with it.
void RollAt(Engine& engine, TestCar& car, float speed) {
    for (int i = 0; i < 50; ++i) {
        // Overwrites the whole velocity before the step, so whatever the tyres or springs changed
        // in the last one is thrown away, vertical motion included. The wheels thus spin up
        // without slowing the body.
        car.body->setVelocity(car.forward() * speed);
        engine.frame(kStep);
    }
    // Set once more because the last frame has altered the velocity. The caller starts its
    // measurement at exactly `speed`.
    car.body->setVelocity(car.forward() * speed);
}

TEST(WheelPhysics, FrictionCurveRisesEasesAndLevelsOff) {
    // Slip 0.2 gives the peak of 1 and slip 0.6 the level of 0.5. Slip 0.4 is half way between
    // them, so the expected value is the mean, 0.75.
    const FrictionCurve curve{0.2f, 1.0f, 0.6f, 0.5f, 1.0f};
    // With the asymptote at 0.3 and the peak at 0.4 there is no falling stretch to interpolate
    // over. Slip 0.41 must already give 0.7.
    const FrictionCurve flatAfterPeak{0.4f, 1.0f, 0.3f, 0.7f, 1.0f};  // asymptote slip before the extremum
    struct Case {
        const char* name;
        // A reference, so both curves have to be declared before the table and outlive it.
        const FrictionCurve& curve;
        float slip;
        float expected;
    };
    const Case cases[] = {
        {"no slip, no grip", curve, 0.0f, 0.0f},
        {"half way up: e t (2 - t) at t = 0.5", curve, 0.1f, 0.75f},
        {"the extremum", curve, 0.2f, 1.0f},
        {"half way down: the smoothstep middle", curve, 0.4f, 0.75f},
        {"the asymptote", curve, 0.6f, 0.5f},
        {"beyond the asymptote", curve, 3.0f, 0.5f},
        {"the sign is the caller's", curve, -0.1f, 0.75f},
        {"asymptote before the extremum: level at once", flatAfterPeak, 0.41f, 0.7f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve.evaluate(c.slip), c.expected, 1e-6f) << c.name;
    EXPECT_EQ(curve.peak(), 1.0f);
}

// Braking ----------------------------------------------------------------------

struct BrakeCase {
    const char* name;
    FrictionCurve forward;
    // Compare with the 971 N·m the ground can supply at grip 1, or 728 N·m at grip 0.75. 5000
    // locks the wheel; 780 lies between the two.
    float brakeTorque;  // per wheel, N·m
    float minMetres;
    float maxMetres;
};

TEST(WheelPhysics, BrakingFrom100KmhStopsWithinTheGripDistance) {
    // v² / (2 μ g) from 100 km/h: 39.33 m at μ = 1, 52.4 m at μ = 0.75.
    const float ideal = k100kmh * k100kmh / (2.0f * kG);
    // The anti-lock row has the widest range on purpose. 780 N·m over a radius of 0.33 m is about
    // 2364 N per wheel, roughly 0.8 g, which falls between rolling at the peak and sliding at the
    // asymptote. The other rows lock the wheels, so their distance is known within a few percent.
    const BrakeCase cases[] = {
        {"locked, grip 1 at every slip", {0.2f, 1.0f, 0.8f, 1.0f, 1.0f}, 5000.0f, 0.99f * ideal, 1.03f * ideal},
        {"locked, peak 1, asymptote 0.75", {0.2f, 1.0f, 0.8f, 0.75f, 1.0f}, 5000.0f, 0.97f * ideal / 0.75f,
         1.03f * ideal / 0.75f},
        {"anti-lock range, peak 1, asymptote 0.75", {0.2f, 1.0f, 0.8f, 0.75f, 1.0f}, 780.0f, 0.99f * ideal,
         1.03f * ideal / 0.75f},
        {"peak 1.2 at every slip", {0.2f, 1.2f, 0.8f, 1.2f, 1.0f}, 6000.0f, 0.99f * ideal / 1.2f, 1.03f * ideal / 1.2f},
    };
    for (const BrakeCase& c : cases) {
        Engine engine;
        engine.log().consoleEnabled = false;
        CreateFloor(engine);
        CarSetup setup;
        setup.forward = c.forward;
        TestCar car = CreateTestCar(engine, setup, 0.0f, {0.0f, 0.0f, -900.0f});
        RollAt(engine, car, k100kmh);
        // Measured at the centre of mass because the body pitches under braking, which shifts its
        // origin relative to the mass that v² / (2 μ g) speaks of.
        const glm::vec3 start = car.body->worldCenterOfMass();
        car.brake(c.brakeTorque);
        float seconds = 0.0f;
        // Stopping takes about 2.8 s at grip 1 and 3.8 s at 0.75. The 20 s limit only ends the
        // loop for a car that never stops; the speed check after it then fails.
        while (car.speed() > 0.01f && seconds < 20.0f) {
            engine.frame(kStep);
            seconds += kStep;
        }
        const float distance = glm::dot(car.body->worldCenterOfMass() - start, glm::vec3(0, 0, 1));
        EXPECT_LT(car.speed(), 0.01f) << c.name;
        EXPECT_GE(distance, c.minMetres) << c.name;
        EXPECT_LE(distance, c.maxMetres) << c.name;
        // Locked wheels report a forward slip of -1 while sliding.
        std::printf("[ measured ] braking, %s: %.2f m\n", c.name, distance);
    }
}

TEST(WheelPhysics, LockedWheelReportsForwardSlipMinusOne) {
    Engine engine;
    CreateFloor(engine);
    TestCar car = CreateTestCar(engine, {}, 0.0f, {0.0f, 0.0f, -900.0f});
    RollAt(engine, car, 20.0f);
    car.brake(5000.0f);
    // Half a second of locked braking takes at most about 5 m/s off the 20, so the car is still
    // sliding when the slip is read. With the wheel still, its surface lags the ground by the full
    // road speed, which gives slip -1.
    SimulateSeconds(engine, 0.5f);
    for (WheelPhysics* w : car.wheels) {
        WheelHit hit;
        ASSERT_TRUE(w->getGroundHit(hit)) << w->name();
        EXPECT_NEAR(hit.forwardSlip, -1.0f, 1e-3f) << w->name();
        EXPECT_FLOAT_EQ(w->rpm(), 0.0f) << w->name();
        EXPECT_GT(hit.force, 0.0f) << w->name();
    }
}

// Cornering ----------------------------------------------------------------------

TEST(WheelPhysics, SteadyCorneringStaysWithinGripTimesG) {
    const float grips[] = {1.0f, 0.6f};
    for (float mu : grips) {
        Engine engine;
        CreateFloor(engine);
        CarSetup setup;
        // The forward curve is flat at mu, so wheelspin from the driving torque does not lower the
        // forward grip. Sideways the grip falls to 0.75 mu past the peak, which makes the highest
        // cornering value appear near the limit.
        setup.forward.extremumValue = setup.forward.asymptoteValue = mu;
        setup.sideways.extremumValue = mu;
        setup.sideways.asymptoteValue = 0.75f * mu;
        TestCar car = CreateTestCar(engine, setup);
        // With a wheelbase of 2.7 m, 8 degrees gives a circle of about 2.7 / tan 8° = 19 m. Grip 1
        // then runs out near sqrt(9.81 * 19.2) = 13.7 m/s and grip 0.6 near 10.6 m/s.
        car.steer(8.0f);
        // Speed up slowly past the grip limit: target speed rises 0.4 m/s each second.
        float maxLateral = 0.0f;
        glm::vec3 windowStart = car.body->velocity();
        // 2000 steps are 40 s, so the target climbs from 4 to 20 m/s and passes both grip limits.
        for (int step = 1; step <= 2000; ++step) {
            const float target = 4.0f + 0.4f * static_cast<float>(step) * kStep;
            // Torque follows the missing speed and reaches its 1500 N·m cap at 0.75 m/s below
            // target. The lower bound of 0 lets the car coast when it is too fast, never pulling
            // it backwards.
            car.drive(std::clamp((target - car.speed()) * 2000.0f, 0.0f, 1500.0f));
            engine.frame(kStep);
            if (step % 10 == 0) {
                // Acceleration across the path, averaged over 0.2 s.
                const glm::vec3 v = car.body->velocity();
                const glm::vec3 a = (v - windowStart) / (10.0f * kStep);
                const glm::vec3 vh(v.x, 0.0f, v.z);
                // Near standstill the direction of travel is mostly noise, and at zero length
                // normalize would divide by zero.
                if (glm::length(vh) > 1.0f) {
                    const glm::vec3 across = glm::normalize(glm::cross(glm::vec3(0, 1, 0), vh));
                    maxLateral = std::max(maxLateral, std::fabs(glm::dot(a, across)));
                }
                // Moved on even when the speed check skipped the sample; otherwise the next
                // difference would cover more than the ten steps it is divided by.
                windowStart = v;
            }
        }
        EXPECT_LE(maxLateral, 1.05f * mu * kG) << "grip " << mu;
        // The lower limit makes the upper one meaningful: a car that never reached its grip limit
        // would pass the first check without testing anything. At grip 0.6 the two allow 4.7 to
        // 6.2 m/s².
        EXPECT_GE(maxLateral, 0.8f * mu * kG) << "grip " << mu;
        std::printf("[ measured ] cornering at grip %.1f: %.3f g\n", mu, maxLateral / kG);
    }
}

TEST(WheelPhysics, DrivesAndTurnsTheWayTheInputsSay) {
    struct Case {
        const char* name;
        float torque;
        float steer;
        glm::vec3 expectedDirection;  // of the displacement after 4 s
    };
    const Case cases[] = {
        {"forward", 400.0f, 0.0f, {0, 0, 1}},
        {"reverse", -400.0f, 0.0f, {0, 0, -1}},
        {"forward, steer right", 400.0f, 20.0f, {1, 0, 0}},
        {"forward, steer left", 400.0f, -20.0f, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        Engine engine;
        CreateFloor(engine);
        TestCar car = CreateTestCar(engine);
        SimulateSeconds(engine, 0.5f);
        const glm::vec3 start = car.body->position();
        car.drive(c.torque);
        car.steer(c.steer);
        SimulateSeconds(engine, 4.0f);
        const glm::vec3 moved = car.body->position() - start;
        // Only the part of the movement along the expected direction counts. A steered car follows
        // an arc, so it also moves along z, which this ignores.
        EXPECT_GT(glm::dot(moved, c.expectedDirection), 2.0f) << c.name;
        if (c.steer != 0.0f) {
            // Turning right means a positive yaw about up.
            const float yaw = car.body->angularVelocity().y;
            // Yaw and steer share a sign when the car turns the way it is steered, so one product
            // covers left and right.
            EXPECT_GT(yaw * c.steer, 0.0f) << c.name;
        }
    }
}

// At rest ----------------------------------------------------------------------

TEST(WheelPhysics, ParkedCarOnFlatGroundMovesLessThanAMillimetreInAMinute) {
    Engine engine;
    // No brake is set in this test: the car has to stay put on freely turning wheels.
    CreateFloor(engine);
    // Dropped from 3 cm, turned, with its weight off centre: it has to settle first.
    CarSetup setup;
    // Weight to the right and towards the front loads the four springs unequally, so a small
    // imbalance between them would show as creep.
    setup.centerOfMass = {0.15f, -0.1f, 0.4f};
    TestCar car = CreateTestCar(engine, setup);
    car.body->transform().localPosition.y += 0.03f;
    // A heading off the world axes, so a drift that cancels only along x or z cannot hide.
    car.body->transform().setEulerAngles({0.0f, 37.0f, 0.0f});
    SimulateSeconds(engine, 2.0f);
    // Taken after 2 s, so the drop and the settling are not counted as movement.
    const glm::vec3 start = car.body->position();
    SimulateSeconds(engine, 60.0f);
    const float moved = glm::length(car.body->position() - start);
    EXPECT_LT(moved, 0.001f);
    EXPECT_LT(car.speed(), 1e-3f);
    std::printf("[ measured ] parked on the flat, 60 s: %.3g m\n", moved);
}

TEST(WheelPhysics, BrakedCarHoldsOnASlopeWithinItsGrip) {
    struct Case {
        float slopeDegrees;
        float grip;
        bool holds;
    };
    const Case cases[] = {
        {10.0f, 1.0f, true},    // tan 10° = 0.18, far below the grip
        {25.0f, 0.6f, true},    // tan 25° = 0.47 < 0.6
        {25.0f, 0.35f, false},  // atan 0.35 = 19.3°: it slides
    };
    for (const Case& c : cases) {
        Engine engine;
        CreateFloor(engine, c.slopeDegrees);
        CarSetup setup;
        // Peak and asymptote are equal, so the grip does not depend on how far the tyre has
        // slipped. The limit is then plain: the car holds while the tangent of the slope is below
        // the grip.
        setup.forward = {0.2f, c.grip, 0.8f, c.grip, 1.0f};
        setup.sideways = {0.2f, c.grip, 0.5f, c.grip, 1.0f};
        TestCar car = CreateTestCar(engine, setup, c.slopeDegrees);
        car.brake(4000.0f);
        SimulateSeconds(engine, 2.0f);
        const glm::vec3 start = car.body->position();
        SimulateSeconds(engine, 10.0f);
        const float moved = glm::length(car.body->position() - start);
        if (c.holds) {
            EXPECT_LT(moved, 0.001f) << c.slopeDegrees << "° at grip " << c.grip;
        } else {
            // At 25° and grip 0.35 the car gains g (sin 25° - 0.35 cos 25°), about 1 m/s², so it
            // covers tens of metres in ten seconds. One metre separates the two outcomes clearly.
            EXPECT_GT(moved, 1.0f) << c.slopeDegrees << "° at grip " << c.grip;
        }
        std::printf("[ measured ] braked on %.0f° at grip %.2f, 10 s: %.3g m\n", c.slopeDegrees, c.grip, moved);
    }
}

TEST(WheelPhysics, UnbrakedCarRollsDownASlope) {
    Engine engine;
    CreateFloor(engine, 10.0f);
    TestCar car = CreateTestCar(engine, {}, 10.0f);
    SimulateSeconds(engine, 3.0f);
    // Rolling, not sliding: g sin θ less the wheels' share, well above zero.
    EXPECT_LT(car.body->velocity().z, -2.0f);
    // Negative rpm on all four shows that the wheels turn with the backward motion and are not
    // dragged along.
    for (WheelPhysics* w : car.wheels) EXPECT_LT(w->rpm(), 0.0f) << w->name();
}

TEST(WheelPhysics, SuspensionAtRestSitsAtItsTargetCompression) {
    struct Case {
        SuspensionSpring spring;
        float distance;
        glm::vec3 centerOfMass;
    };
    const Case cases[] = {
        {{35000.0f, 4500.0f, 0.5f}, 0.2f, {0.0f, -0.1f, 0.0f}},
        {{20000.0f, 3000.0f, 0.3f}, 0.3f, {0.0f, -0.1f, 0.0f}},
        {{90000.0f, 8000.0f, 0.8f}, 0.15f, {0.0f, 0.0f, 0.0f}},
        {{50000.0f, 5000.0f, 0.5f}, 0.25f, {0.2f, -0.1f, 0.5f}},  // weight off centre
    };
    for (const Case& c : cases) {
        Engine engine;
        CreateFloor(engine);
        CarSetup setup;
        setup.spring = c.spring;
        setup.suspensionDistance = c.distance;
        setup.centerOfMass = c.centerOfMass;
        TestCar car = CreateTestCar(engine, setup);
        SimulateSeconds(engine, 4.0f);
        float loads = 0.0f;
        for (WheelPhysics* w : car.wheels) {
            // The rest position must depend on target and travel alone, not on spring rate or
            // load. For the second case that is 0.3 * 0.3 = 0.09 m. A bare 35000 N/m spring under
            // 2943 N would give 0.084 m instead of the first case's 0.1 m.
            EXPECT_NEAR(w->compression(), c.spring.targetPosition * c.distance, 5e-4f)
                << w->name() << " k=" << c.spring.spring << " target=" << c.spring.targetPosition;
            loads += w->restLoad();
        }
        // The four rest loads must add up to the car's weight, 11772 N, however unevenly the
        // offset centre of mass shares them out.
        EXPECT_NEAR(loads, setup.mass * kG, 1.0f);
        // The dot product is the cosine of the tilt; 1e-5 below 1 is about a quarter of a degree.
        EXPECT_NEAR(glm::dot(car.body->rotation() * glm::vec3(0, 1, 0), glm::vec3(0, 1, 0)), 1.0f, 1e-5f)
            << "the car stands level";
    }
}

TEST(WheelPhysics, StandsAndDrivesOnMeshAndHeightFieldGround) {
    enum class Kind { Mesh, HeightField };
    for (Kind kind : {Kind::Mesh, Kind::HeightField}) {
        const char* name = kind == Kind::Mesh ? "mesh" : "height field";
        Engine engine;
        auto gravel = std::make_shared<PhysicsMaterial>(PhysicsMaterial{"Gravel", 0.7f, 0.7f, 0.0f});
        SceneObject& ground = engine.createObject("Ground");
        // A flat 200 × 200 m grid of 4 m cells whose origin corner sits at (-100, 0, -100).
        ground.transform().localPosition = {-100.0f, 0.0f, -100.0f};
        // 51 vertices a side make 50 cells of 4 m. The car at the world origin stands over grid
        // vertex (25, 25), so its four wheels rest in four different cells and it drives along a
        // grid line.
        const int n = 51;
        if (kind == Kind::Mesh) {
            std::vector<glm::vec3> vertices;
            std::vector<int> indices;
            for (int z = 0; z < n; ++z) {
                for (int x = 0; x < n; ++x) vertices.push_back({4.0f * static_cast<float>(x), 0.0f, 4.0f * static_cast<float>(z)});
            }
            for (int z = 0; z + 1 < n; ++z) {
                for (int x = 0; x + 1 < n; ++x) {
                    const int i = z * n + x;
                    // Two triangles per cell, both wound so that their normals point up (+z edge
                    // crossed with +x edge gives +y).
                    indices.insert(indices.end(), {i, i + n, i + 1, i + 1, i + n, i + n + 1});
                }
            }
            auto& mesh = ground.addComponent<MeshCollider>();
            mesh.setMesh(std::move(vertices), std::move(indices));
            mesh.setMaterial(gravel);
        } else {
            auto& field = ground.addComponent<HeightFieldCollider>();
            field.setHeights(n, n, {4.0f, 4.0f}, std::vector<float>(static_cast<std::size_t>(n * n), 0.0f));
            field.setMaterial(gravel);
        }
        TestCar car = CreateTestCar(engine);
        SimulateSeconds(engine, 3.0f);
        const CarSetup setup;
        for (WheelPhysics* w : car.wheels) {
            EXPECT_NEAR(w->compression(), setup.spring.targetPosition * setup.suspensionDistance, 5e-4f) << name;
            WheelHit hit;
            ASSERT_TRUE(w->getGroundHit(hit)) << name;
            // Compared by address: the hit has to name this very material object, not one with
            // equal values.
            EXPECT_EQ(hit.material, gravel.get()) << name;
        }
        car.drive(400.0f);
        SimulateSeconds(engine, 3.0f);
        EXPECT_GT(car.body->position().z, 5.0f) << name;
        // The left and right wheels roll over different triangles or cells. Uneven forces from
        // them would show as sideways drift.
        EXPECT_NEAR(car.body->position().x, 0.0f, 0.05f) << name << ": straight ahead";
    }
}

// Rolling and spinning ----------------------------------------------------------------

TEST(WheelPhysics, CoastingCarNeverGainsSpeed) {
    Engine engine;
    CreateFloor(engine);
    TestCar car = CreateTestCar(engine, {}, 0.0f, {0.0f, 0.0f, -900.0f});
    RollAt(engine, car, 20.0f);
    // One second without the imposed speed, so the effects of RollAt die down before speeds are
    // compared.
    SimulateSeconds(engine, 1.0f);
    // Vertical motion is left out: the springs may still move the body a little, which would look
    // like gained speed.
    auto horizontal = [&] {
        glm::vec3 v = car.body->velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    };
    float previous = horizontal();
    const float start = previous;
    float worstGain = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        engine.frame(kStep);
        const float now = horizontal();
        worstGain = std::max(worstGain, now - previous);
        previous = now;
    }
    // The worst single step over 20 s is judged, not the total, so a brief gain cannot hide behind
    // later losses. The next check makes sure the car really slows down and is not merely held at
    // constant speed.
    EXPECT_LE(worstGain, 1e-5f);
    EXPECT_LT(previous, start);
}

TEST(WheelPhysics, HalfTheSubStepsOnlyWhileTheCarRollsCalmly) {
    // A car coasting straight for three seconds, then one change just before a step.
    struct Case {
        const char* name;
        float speed;
        glm::vec3 kick;      // added to the body's velocity
        float yawRate;       // rad/s about up
        int subSteps;
    };
    const Case cases[] = {
        {"rolling straight", 20.0f, {}, 0.0f, 4},
        {"rolling slowly", 3.0f, {}, 0.0f, 8},
        {"sliding sideways", 20.0f, {4.0f, 0.0f, 0.0f}, 0.0f, 8},  // 11 degrees
        {"yawing", 20.0f, {}, 1.0f, 8},
        {"spring moving fast", 20.0f, {0.0f, -1.0f, 0.0f}, 0.0f, 8},
        {"wheels spinning", 20.0f, {0.0f, 0.0f, -6.0f}, 0.0f, 8},  // the body slower than its wheels
    };
    for (const Case& c : cases) {
        Engine engine;
        CreateFloor(engine);
        TestCar car = CreateTestCar(engine, {}, 0.0f, {0.0f, 0.0f, -900.0f});
        RollAt(engine, car, c.speed);
        SimulateSeconds(engine, 1.0f);
        // A second after RollAt the wheels must still take the full 8. Two seconds later the fast
        // car has dropped to 4, so calm has to last before the count is halved.
        EXPECT_EQ(car.wheels[0]->subSteps(), 8) << c.name << ": calm for a second only";
        SimulateSeconds(engine, 2.0f);
        EXPECT_EQ(car.wheels[0]->subSteps(), c.speed > 5.0f ? 4 : 8) << c.name;
        car.body->setVelocity(car.body->velocity() + c.kick);
        car.body->setAngularVelocity(car.body->angularVelocity() + glm::vec3(0.0f, c.yawRate, 0.0f));
        // One step only: the count must go back up in the very step that meets the disturbance,
        // not one later.
        engine.frame(kStep);
        for (WheelPhysics* w : car.wheels) EXPECT_EQ(w->subSteps(), c.subSteps) << c.name;
    }
}

TEST(WheelPhysics, AJumpTakesEverySubStepUntilTheCarHasSettledAgain) {
    // A calm car lifted half a metre: every sub-step from the step its
    // wheels leave the ground, through the landing, until two seconds after.
    Engine engine;
    CreateFloor(engine);
    TestCar car = CreateTestCar(engine, {}, 0.0f, {0.0f, 0.0f, -900.0f});
    RollAt(engine, car, 20.0f);
    SimulateSeconds(engine, 3.0f);
    ASSERT_EQ(car.wheels[0]->subSteps(), 4);
    // At rest the springs have 0.1 m of travel left to extend, so a lift of 0.5 m leaves the tyres
    // about 0.4 m clear. The fall takes about 0.29 s, or 14 steps, well inside the limit of 50.
    car.body->setPosition(car.body->position() + glm::vec3(0.0f, 0.5f, 0.0f));
    int airSteps = 0;
    // isGrounded() is updated by stepping, so one frame has to run after the lift before the loop
    // reads it.
    engine.frame(kStep);
    for (; airSteps < 50 && !car.wheels[0]->isGrounded(); ++airSteps) {
        EXPECT_EQ(car.wheels[0]->subSteps(), 8) << "air step " << airSteps;
        engine.frame(kStep);
    }
    ASSERT_TRUE(car.wheels[0]->isGrounded());
    EXPECT_GT(airSteps, 2);
    int settling = 0;
    // Counts steps after the landing and stops at the first with fewer than 8 sub-steps. The limit
    // of 250 ends the loop if the car never calms down, and the last check reports that.
    for (; settling < 250 && car.wheels[0]->subSteps() == 8; ++settling) engine.frame(kStep);
    EXPECT_GE(settling, 100) << "two seconds at 50 steps a second";
    EXPECT_LT(settling, 250) << "the car settles after the landing";
}

TEST(WheelPhysics, WheelInTheAirSpinsDown) {
    struct Case {
        float brakeTorque;
        float secondsToStop;  // at most; 0 = only slowing
    };
    const Case cases[] = {{0.0f, 0.0f}, {250.0f, 2.0f}};
    for (const Case& c : cases) {
        Engine engine;
        TestCar car = CreateTestCar(engine);
        // A kinematic body is not moved by gravity, so the car stays where it is while its wheels
        // are free to spin.
        car.body->setIsKinematic(true);  // hangs in the air, nothing below
        car.drive(200.0f);
        SimulateSeconds(engine, 1.0f);
        car.drive(0.0f);
        car.brake(c.brakeTorque);
        WheelPhysics& w = *car.wheels[2];
        EXPECT_FALSE(w.isGrounded());
        float previous = w.rpm();
        ASSERT_GT(previous, 100.0f);
        // 100 steps are the 2 s named in the table. The speed may stay equal between steps,
        // because a stopped wheel remains at 0.
        for (int i = 0; i < 100; ++i) {
            engine.frame(kStep);
            EXPECT_LE(w.rpm(), previous) << "brake " << c.brakeTorque;
            EXPECT_GE(w.rpm(), 0.0f) << "the brake never reverses the wheel";
            previous = w.rpm();
        }
        if (c.secondsToStop > 0.0f) {
            // Exactly zero, not nearly: the brake must bring the wheel to a stop and hold it there
            // instead of making it swing around zero.
            EXPECT_EQ(w.rpm(), 0.0f) << "brake " << c.brakeTorque;
        } else {
            EXPECT_GT(w.rpm(), 0.0f);
        }
        WheelHit hit;
        EXPECT_FALSE(w.getGroundHit(hit));
    }
}

TEST(WheelPhysics, WorldPoseFollowsSuspensionSteerAndSpin) {
    Engine engine;
    CreateFloor(engine);
    CarSetup setup;
    TestCar car = CreateTestCar(engine, setup);
    SimulateSeconds(engine, 2.0f);
    WheelPhysics& front = *car.wheels[0];
    glm::vec3 pos;
    glm::quat rot;
    front.getWorldPose(pos, rot);
    // Centre at ride height: the radius above the ground.
    EXPECT_NEAR(pos.y, setup.radius, 1e-3f);
    EXPECT_NEAR(pos.x, -setup.halfTrack, 1e-3f);

    // No frame runs between this and the next call, so the pose has to take the steer angle
    // straight from the field.
    front.steerAngle = 30.0f;
    front.getWorldPose(pos, rot);
    const glm::vec3 heading = rot * glm::vec3(0, 0, 1);
    EXPECT_NEAR(heading.x, std::sin(glm::radians(30.0f)), 1e-4f) << "steering right points the wheel right";

    front.steerAngle = 0.0f;
    car.drive(300.0f);
    // Five steps turn the wheel by only a few hundredths of a radian. The check below needs that:
    // the top moves towards +z only while the wheel is within a quarter turn of upright.
    SimulateSeconds(engine, 0.1f);
    car.drive(0.0f);
    glm::quat before;
    car.wheels[2]->getWorldPose(pos, before);
    engine.frame(kStep);
    glm::quat after;
    car.wheels[2]->getWorldPose(pos, after);
    // Rolling forward turns the top of the wheel toward +z.
    const glm::vec3 topBefore = before * glm::vec3(0, 1, 0);
    const glm::vec3 topAfter = after * glm::vec3(0, 1, 0);
    EXPECT_GT(glm::dot(topAfter - topBefore, glm::vec3(0, 0, 1)), 0.0f);
}

TEST(WheelPhysics, SlidingSidewaysGivesASignedSidewaysSlip) {
    Engine engine;
    CreateFloor(engine);
    TestCar car = CreateTestCar(engine);
    SimulateSeconds(engine, 0.5f);
    // Slide to the right at 3 m/s, about 30° off a 5 m/s roll.
    car.body->setVelocity({3.0f, 0.0f, 5.0f});
    engine.frame(kStep);
    WheelHit hit;
    ASSERT_TRUE(car.wheels[3]->getGroundHit(hit));
    // atan(3 / 5) is 0.54 rad and its sine 0.51; the range takes in both. The sign is positive for
    // a slide to the car's right, matching sidewaysDir along +x.
    EXPECT_GT(hit.sidewaysSlip, 0.4f);
    EXPECT_LT(hit.sidewaysSlip, 0.6f);
    EXPECT_NEAR(hit.sidewaysDir.x, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.forwardDir.z, 1.0f, 1e-3f);
    EXPECT_EQ(hit.collider->object().name, "Floor");
}

TEST(WheelPhysics, TyreCrossingAKerbsSideRollsOverItWithoutAKick) {
    // A car leaning a little slides sideways onto a kerb 3 cm high. Its front
    // left ray, slanting with the lean, meets the kerb's vertical side below
    // the top at the first step: the tyre, ten times the kerb's height, rolls
    // over the edge. Taken as ground, that side turned the spring sideways and
    // fired the bump stop every sub-step, a load of MN that threw the car up.
    struct Case {
        float leanDegrees;  // the car's top toward +x
        float yawDegrees;
        float slideSpeed;   // m/s toward the kerb (-x)
    };
    const Case cases[] = {
        {3.0f, 25.0f, 5.0f},   // a drift's lean and slide across a kerb
        {1.0f, 20.0f, 4.0f},   // barely leaning, slowly
        {6.0f, 60.0f, 10.0f},  // hard over, fast
    };
    const float kerbHeight = 0.03f;
    for (const Case& k : cases) {
        Engine engine;
        CreateFloor(engine);
        const CarSetup setup;
        TestCar car = CreateTestCar(engine, setup);
        Transform& t = car.body->transform();
        // The lean is applied first, about the car's own z axis, and the yaw turns the leaning car
        // afterwards. In the other order the lean would be about the world's z axis.
        t.localRotation = glm::angleAxis(glm::radians(k.yawDegrees), glm::vec3(0, 1, 0)) *
                          glm::angleAxis(glm::radians(-k.leanDegrees), glm::vec3(0, 0, 1));
        // Where the front left ray crosses half the kerb's height: the kerb's side stands there.
        const glm::vec3 mount = t.localPosition + t.localRotation * car.wheels[0]->transform().localPosition;
        const glm::vec3 down = t.localRotation * glm::vec3(0, -1, 0);
        // Follows the ray until its height is half the kerb's, 0.015 m. Dividing by -down.y turns
        // the height difference into a distance along the slanted ray.
        const glm::vec3 onSide = mount + down * ((mount.y - 0.5f * kerbHeight) / -down.y);
        // The setup needs a ray slanting towards -x. Otherwise it would not enter the kerb through
        // the side that faces the car.
        ASSERT_LT(down.x, 0.0f);
        SceneObject& kerb = engine.createObject("Kerb");
        // Half the kerb's 2 m width is taken off x, so its right face stands at the point just
        // found. Its top is at kerbHeight, since the box is 1 m high.
        kerb.transform().localPosition = {onSide.x - 1.0f, kerbHeight - 0.5f, onSide.z};
        kerb.addComponent<BoxCollider>().setSize({2.0f, 1.0f, 40.0f});
        car.body->setVelocity(glm::vec3(-k.slideSpeed, 0.0f, 0.0f) + car.forward() * 5.0f);

        const float weight = setup.mass * kG;
        float peakLoad = 0.0f;
        float peakHeight = -1.0f;
        for (int step = 0; step < 50; ++step) {
            engine.frame(kStep);
            for (WheelPhysics* w : car.wheels) {
                WheelHit hit;
                // A wheel off the ground has no hit and adds nothing. At rest one wheel carries
                // about 2943 N, so the limit of 11772 N leaves room for a hard bump.
                if (w->getGroundHit(hit)) peakLoad = std::max(peakLoad, hit.force);
            }
            peakHeight = std::max(peakHeight, car.body->position().y);
        }
        const std::string row = "lean " + std::to_string(k.leanDegrees) + ", yaw " + std::to_string(k.yawDegrees) +
                                ", slide " + std::to_string(k.slideSpeed);
        EXPECT_LT(peakLoad, weight) << row;  // one wheel, never the whole car's weight
        // 0.53 + 0.1 = 0.63 m, room for the kerb's 3 cm and some spring movement but not for a car
        // thrown into the air.
        EXPECT_LT(peakHeight, RestHeight(setup) + 0.1f) << row;
    }
}

TEST(WheelPhysics, GroundHitFollowsTheGroundsMaterialAndForgetsAGroundThatGoes) {
    Engine engine;
    BoxCollider& floor = CreateFloor(engine);
    auto ice = std::make_shared<PhysicsMaterial>(PhysicsMaterial{"Ice", 0.05f, 0.05f, 0.0f});
    TestCar car = CreateTestCar(engine);
    SimulateSeconds(engine, 0.5f);
    WheelHit hit;
    ASSERT_TRUE(car.wheels[0]->getGroundHit(hit));
    EXPECT_EQ(hit.material, nullptr);
    // A new material shows at once, before the next step: the old one may be gone.
    floor.setMaterial(ice);
    ASSERT_TRUE(car.wheels[0]->getGroundHit(hit));
    EXPECT_EQ(hit.material, ice.get());
    // Gives up the test's own reference, so the material is no longer kept alive from here. The
    // pointer in `hit` may go stale, which is why only the return value is looked at below.
    ice.reset();
    engine.destroy(floor.object());
    engine.frame(kStep);  // the floor goes at the end of this frame
    for (WheelPhysics* w : car.wheels) {
        EXPECT_FALSE(w->getGroundHit(hit)) << w->name();
        EXPECT_FALSE(w->isGrounded()) << w->name();
    }
    SimulateSeconds(engine, 0.5f);
    // Free fall for 0.5 s is about 1.2 m, more than the 0.53 m the origin stood above the floor.
    EXPECT_LT(car.body->position().y, 0.0f) << "nothing holds the car up any more";
}

// Robustness ----------------------------------------------------------------------

TEST(WheelPhysics, NonFiniteInputNeverReachesTheBody) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, which lets them convert to a plain function pointer. They
        // can still use nan and inf because both are constexpr.
        void (*inject)(TestCar&);
        const char* logged;
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"motor torque NaN", [](TestCar& c) { c.wheels[2]->motorTorque = nan; }, "non-finite input"},
        {"steer angle infinite", [](TestCar& c) { c.wheels[0]->steerAngle = inf; }, "non-finite input"},
        {"radius NaN", [](TestCar& c) { c.wheels[1]->radius = nan; }, "non-finite input"},
        {"spring rate infinite", [](TestCar& c) { c.wheels[1]->spring.spring = inf; }, "non-finite input"},
        {"friction NaN", [](TestCar& c) { c.wheels[3]->sidewaysFriction.stiffness = nan; }, "non-finite input"},
        {"body velocity NaN", [](TestCar& c) { c.body->setVelocity({nan, 0, 0}); }, "non-finite velocity"},
        {"force infinite", [](TestCar& c) { c.body->addForce({0, inf, 0}); }, "non-finite force"},
        {"transform moved to NaN", [](TestCar& c) { c.body->transform().localPosition.x = nan; }, "non-finite pose"},
    };
    for (const Case& c : cases) {
        Engine engine;
        // Errors are expected in this test, so they are kept off the console and read through the
        // LogCapture instead.
        engine.log().consoleEnabled = false;
        LogCapture log(engine.log());
        CreateFloor(engine);
        TestCar car = CreateTestCar(engine);
        SimulateSeconds(engine, 1.0f);
        const glm::vec3 start = car.body->position();
        // Injected once into a settled car and left in place. Field values such as a NaN torque
        // are therefore met again in every step of the second that follows.
        c.inject(car);
        SimulateSeconds(engine, 1.0f);
        const glm::vec3 p = car.body->position();
        const glm::vec3 v = car.body->velocity();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.name;
        // Finite values alone are not enough: a car thrown aside by a bad input would pass the
        // checks above. Less than 5 mm means that it kept standing.
        EXPECT_LT(glm::length(p - start), 0.005f) << c.name;
        for (WheelPhysics* w : car.wheels) EXPECT_TRUE(std::isfinite(w->rpm())) << c.name;
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged, LogLevel::Error)) << c.name;
        }
    }
}

TEST(WheelPhysics, TwoIdenticalRunsEndBitForBitEqual) {
    // Made of floats only: nine in the vectors, four in the quaternion and four rpm values. With
    // no padding between them memcmp compares just values; a member of another size could add
    // bytes that differ at random.
    struct State {
        glm::vec3 position, velocity, angularVelocity;
        glm::quat rotation;
        std::array<float, 4> rpm;
    };
    auto run = [] {
        // A new engine for each run, so anything that carries over from the first to the second
        // would show up as a difference.
        Engine engine;
        CreateFloor(engine);
        SceneObject& crate = engine.createObject("Crate");
        crate.transform().localPosition = {3.0f, 0.6f, 25.0f};
        crate.addComponent<BoxCollider>();
        crate.addComponent<RigidBody>().setMass(80.0f);
        TestCar car = CreateTestCar(engine);
        // 12 s in three phases: 5 s of driving, about 4 s of coasting, then braking. The steering
        // swings through ±12° about every 314 steps, so the tyres work forwards and sideways
        // together.
        for (int step = 0; step < 600; ++step) {
            car.drive(step < 250 ? 900.0f : 0.0f);
            car.steer(std::sin(static_cast<float>(step) * 0.02f) * 12.0f);
            car.brake(step > 450 ? 1500.0f : 0.0f);
            engine.frame(kStep);
        }
        State s{car.body->position(), car.body->velocity(), car.body->angularVelocity(), car.body->rotation(), {}};
        for (int i = 0; i < 4; ++i) s.rpm[static_cast<std::size_t>(i)] = car.wheels[static_cast<std::size_t>(i)]->rpm();
        return s;
    };
    const State a = run();
    const State b = run();
    // Bytes are compared rather than values, so even the last bit of a float, or 0 against -0,
    // counts as a difference.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(State)), 0);
    // Two cars that never moved would be equal as well, so the run has to cover some distance for
    // the comparison to mean anything.
    EXPECT_GT(glm::length(a.position), 10.0f) << "the run went somewhere";
}

}  // namespace
}  // namespace cs
