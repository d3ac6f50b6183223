// The controller's start-up, engine start and stop, gearbox, clutch, rev
// limiter, torque curves and keyboard reader, on a stock AE86 (5 gears,
// 190 km/h: gear speeds 38, 76, 114, 152, 190) with the shipped settings.

#include "support/CarRig.h"

#include "engine/prefs/Preferences.h"
#include "vehicle/SpeedController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace cs::testing {
struct GearboxTag;
}  // namespace cs::testing

namespace cs {
template <>
struct VHX_CarControllerV3_TestAccess<testing::GearboxTag> {
    static void AutomaticShift(VHX_CarControllerV3& car) { car.AutomaticShift(); }
    static void lastChangeEndedAt(VHX_CarControllerV3& car, double t) { car.gearEngagedAt_ = t; }
};
}  // namespace cs

namespace cs::testing {
namespace {

using BehaviorType = VHX_Settings::BehaviorType;

void holdAt(CarRig& rig, float kmh) { rig.body().setVelocity(rig.car->transform().forward() * (kmh / 3.6f)); }

float rearMotorTorque(CarRig& rig) {
    return std::fabs(rig.wheel(2).wheelCollider().motorTorque) + std::fabs(rig.wheel(3).wheelCollider().motorTorque);
}

// Start-up -------------------------------------------------------------------------

TEST(ControllerStartup, SetsUpBodyStepAndMultiplier) {
    struct Case { const char* name; bool storeMult; int mult; };
    const Case cases[] = {
        {"MULT never stored", false, 0},
        {"MULT stored as 1", true, 1},
    };
    for (const Case& c : cases) {
        CarRig rig;
        if (c.storeMult) rig.engine.prefs().setInt("MULT", c.mult);
        rig.settings().fixedTimeStep = 0.01f;
        auto& car = rig.spawn();
        EXPECT_EQ(car.MULT, c.mult) << c.name;
        EXPECT_EQ(car.comboCount, c.mult) << c.name;
        EXPECT_FLOAT_EQ(rig.engine.time().fixedDeltaTime, 0.01f) << c.name;
        EXPECT_FLOAT_EQ(rig.body().maxAngularVelocity(), 6.0f) << c.name;
        EXPECT_FLOAT_EQ(rig.body().drag(), 0.0f) << c.name;  // air drag is a force of the step instead
        EXPECT_FLOAT_EQ(rig.body().angularDrag(), 0.25f) << c.name;
        EXPECT_FLOAT_EQ(car.orgSteerAngle, 40.0f) << c.name;
        EXPECT_NE(car.transform().find("All Contact Particles"), nullptr) << c.name;
        ASSERT_EQ(car.allWheelColliders.size(), 4u) << c.name;
        EXPECT_EQ(rig.wheel(0).wheelModel.get(), car.FrontLeftWheelTransform.get()) << c.name;
        EXPECT_EQ(rig.wheel(3).wheelModel.get(), car.RearRightWheelTransform.get()) << c.name;
    }
}

TEST(ControllerStartup, BehaviourPresetAdjustsTheHelpers) {
    struct Case {
        BehaviorType type;
        bool abs, helpers, counterSteer;  // anti-lock; traction limiter and ESP
        float antiRoll, linearVel, tractionStrength, shiftDelay, highSteer, highSteerAt;
    };
    // The template carries anti-roll 1000, helper strengths 0.1, no counter-steering,
    // a high-speed lock of 15 degrees from 250 km/h, and the AE86 shift delay 0.35 s.
    const Case cases[] = {
        {BehaviorType::Simulator, true, true, false, 2500.0f, 0.1f, 0.1f, 0.35f, 15.0f, 250.0f},
        {BehaviorType::Racing, true, true, false, 10000.0f, 0.25f, 0.25f, 0.35f, 15.0f, 250.0f},
        {BehaviorType::SemiArcade, false, false, false, 10000.0f, 0.5f, 0.25f, 0.1f, 15.0f, 250.0f},
        {BehaviorType::Drift, true, false, true,  // the foot brake keeps its anti-lock
         1000.0f, 0.1f, 0.1f, 0.35f, 15.0f, 250.0f},
        {BehaviorType::Fun, false, false, false, 50000.0f, 0.5f, 0.1f, 0.1f, 30.0f, 195.0f},  // at-speed clamped to maxSpeed
        {BehaviorType::Custom, true, true, false, 1000.0f, 0.1f, 0.1f, 0.35f, 15.0f, 250.0f},
    };
    for (const Case& c : cases) {
        CarRig rig;
        rig.settings().behaviorType = c.type;
        auto& car = rig.spawn("AE86", glm::vec3(0.0f), [](VHX_CarControllerV3& v) {
            v.antiRollFrontHorizontal = v.antiRollRearHorizontal = 1000.0f;
            v.applyCounterSteering = false;
            v.highspeedsteerAngleAtspeed = 250.0f;
        });
        const int row = static_cast<int>(c.type);
        EXPECT_EQ(car.ABS, c.abs) << row;
        EXPECT_EQ(car.TCS, c.helpers) << row;
        EXPECT_EQ(car.ESP, c.helpers) << row;
        EXPECT_EQ(car.applyCounterSteering, c.counterSteer) << row;
        EXPECT_FLOAT_EQ(car.antiRollFrontHorizontal, c.antiRoll) << row;
        EXPECT_FLOAT_EQ(car.antiRollRearHorizontal, c.antiRoll) << row;
        EXPECT_FLOAT_EQ(car.steerHelperLinearVelStrength, c.linearVel) << row;
        EXPECT_FLOAT_EQ(car.tractionHelperStrength, c.tractionStrength) << row;
        EXPECT_FLOAT_EQ(car.gearShiftingDelay, c.shiftDelay) << row;
        EXPECT_FLOAT_EQ(car.highspeedsteerAngle, c.highSteer) << row;
        EXPECT_FLOAT_EQ(car.highspeedsteerAngleAtspeed, c.highSteerAt) << row;
    }
}

TEST(ControllerStartup, EveryStepPlacesTheCentreOfMassAtTheMarkerAndPublishesTheSpeed) {
    CarRig rig;
    auto& car = rig.spawn();
    car.COM->transform().localPosition = glm::vec3(0.0f, 0.3f, 0.2f);
    rig.frame();
    glm::vec3 com = rig.body().centerOfMass();
    EXPECT_NEAR(com.y, 0.3f, 1e-5f);
    EXPECT_NEAR(com.z, 0.2f, 1e-5f);
    rig.rollAt(10.0f);
    rig.frame();
    EXPECT_FLOAT_EQ(SpeedController::currentCarSpeed, car.speed);
    EXPECT_NEAR(car.speed, 36.0f, 2.0f);
    // Moving, the centre stays the marker's own position to the bit (a trip
    // through the world and back rounded it anew, and rebuilt the body, every step).
    for (int i = 0; i < 30; ++i) rig.frame();
    EXPECT_EQ(rig.body().centerOfMass(), car.COM->transform().localPosition);
}

// Engine start and stop ----------------------------------------------------------------

TEST(ControllerEngine, NoTorqueAndNoEngineSpeedDuringTheFirstSecond) {
    CarRig rig;
    auto& car = rig.spawn();
    rig.pedals(1.0f, 0.0f);
    EXPECT_TRUE(car.engineStarting);
    EXPECT_FALSE(car.engineRunning);
    // Frames that end before the first second is over.
    while (rig.engine.time().time + CarRig::kStep < 0.999) {
        rig.frame();
        ASSERT_EQ(rearMotorTorque(rig), 0.0f) << "at " << rig.engine.time().time << " s";
        ASSERT_EQ(car.engineRPM, 0.0f) << "at " << rig.engine.time().time << " s";
        ASSERT_EQ(car._gasInput(), 0.0f);
    }
    // Pressing the start button while cranking changes nothing.
    car.KillOrStartEngine();
    rig.run(0.2f);
    EXPECT_TRUE(car.engineRunning);
    EXPECT_TRUE(car.engineStarting);
    EXPECT_FLOAT_EQ(car.fuelInput, 1.0f);
    EXPECT_GT(rearMotorTorque(rig), 0.0f);
    EXPECT_GT(car.engineRPM, 0.0f);
    car.KillOrStartEngine();  // started but not yet running: ignored too
    EXPECT_TRUE(car.engineRunning);
    rig.run(1.0f);
    EXPECT_FALSE(car.engineStarting);

    // Running: the button stops the engine at once; no torque flows.
    car.KillOrStartEngine();
    EXPECT_FALSE(car.engineRunning);
    EXPECT_EQ(car.fuelInput, 0.0f);
    rig.run(0.1f);
    EXPECT_EQ(car.rawEngineRPM, 0.0f);
    EXPECT_EQ(rearMotorTorque(rig), 0.0f);
    // And starts it again, after a second of cranking.
    car.KillOrStartEngine();
    EXPECT_TRUE(car.engineStarting);
    rig.run(1.1f);
    EXPECT_TRUE(car.engineRunning);
}

TEST(ControllerEngine, HandbrakeOpensTheClutchAndTheLimiterCutsWithHysteresis) {
    struct Case { bool limiter; };
    for (const Case& c : {Case{true}, Case{false}}) {
        CarRig rig;
        auto& car = rig.spawn();
        car.useRevLimiter = c.limiter;
        rig.run(2.1f);
        const glm::vec3 start = rig.body().position();
        // Full throttle against the handbrake: the engine revs freely.
        rig.pedals(1.0f, 0.0f, 0.0f, 1.0f);
        const float limit = car.maxEngineRPM;
        int cuts = 0;
        bool heldBetween = false;
        bool wasCut = false;
        float highest = 0.0f;
        for (int i = 0; i < 200; ++i) {
            rig.frame();
            ASSERT_EQ(car.clutchInput, 1.0f) << "limiter " << c.limiter << " frame " << i;
            ASSERT_EQ(rearMotorTorque(rig), 0.0f) << "limiter " << c.limiter << " frame " << i;
            highest = std::max(highest, car.engineRPM);
            if (car.cutGas && !wasCut) {
                ++cuts;
                EXPECT_GE(car.engineRPM, 1.05f * limit);
            }
            if (!car.cutGas && wasCut) {
                EXPECT_LT(car.engineRPM, limit);
            }
            if (car.cutGas) {
                EXPECT_EQ(car._gasInput(), 0.0f);
                if (car.engineRPM < 1.05f * limit && car.engineRPM >= limit) heldBetween = true;
            }
            wasCut = car.cutGas;
        }
        if (c.limiter) {
            EXPECT_GE(cuts, 2) << "the limiter cycles";
            EXPECT_TRUE(heldBetween) << "the cut holds between the limit and 5 % above it";
            EXPECT_LT(highest, 1.1f * limit);
        } else {
            EXPECT_EQ(cuts, 0);
            EXPECT_GT(highest, 1.06f * limit);
        }
        EXPECT_LT(glm::length(rig.body().position() - start), 0.05f) << "the car stays put";
    }
}

// Rolling in a held gear with the clutch engaged, the engine turns with the
// driven wheels: at the gear's full speed it reads its limit (not 110 %, which
// cut the throttle at 95 % of every gear), and an all-wheel-drive engine
// turns with all four wheels, so with the rear pair braked to a stop it
// still turns at half the front's share (it followed the rear pair alone).
TEST(ControllerEngine, FollowsTheDrivenWheelsAndReadsItsLimitAtTheGearsFullSpeed) {
    struct Case {
        const char* name;
        const char* code;
        float share;       // body speed as a share of the gear's full speed
        bool rearLocked;   // the rear wheels braked to a stop (no anti-lock, all the brake at the rear)
        float lo, hi;      // rawEngineRPM / maxEngineRPM after 3 s (it moves 100 rpm a step)
    };
    const Case cases[] = {
        {"rear drive at the gear's full speed", "AE86", 1.0f, false, 0.97f, 1.03f},
        {"rear drive at 90 % of it", "AE86", 0.9f, false, 0.87f, 0.93f},
        {"all-wheel drive, rear pair locked", "WRX", 1.0f, true, 0.35f, 0.6f},
        {"rear drive, rear pair locked", "AE86", 1.0f, true, 0.0f, 0.2f},
    };
    for (const Case& c : cases) {
        CarRig rig;
        rig.settings().useAutomaticGear = false;  // the gear stays as set
        auto& car = rig.spawn(c.code);
        rig.run(2.1f);
        car.currentGear = 2;
        // The wheels' rolling speed (rpm × radius / 2.8) is the body's km/h / 1.0556.
        const float kmh = car.gearSpeed[2] * c.share * (0.10472f * 3.6f * 2.8f);
        if (c.rearLocked) {
            car.ABS = false;
            car.brakeFR = 0.0f;
        }
        for (int i = 0; i < 150; ++i) {
            holdAt(rig, kmh);
            rig.pedals(0.0f, c.rearLocked ? 1.0f : 0.0f);
            rig.frame();
        }
        const float read = car.rawEngineRPM / car.maxEngineRPM;
        EXPECT_GE(read, c.lo) << c.name;
        EXPECT_LE(read, c.hi) << c.name;
        EXPECT_FALSE(car.cutGas) << c.name;
        EXPECT_EQ(car.currentGear, 2) << c.name;
    }
}

// Gearbox ----------------------------------------------------------------------------------

// Holds the car at a signed forward speed with its wheels rolling along,
// without the gearbox running, then sets the gear and lets one frame decide.
struct GearboxRow {
    const char* name;
    int gear, direction;
    float kmh;    // forward speed, negative rolling backwards
    float brake;  // pedal
    int expectGear, expectDirection;
};


TEST(ControllerGearbox, AutomaticShiftsAndReverse) {
    const GearboxRow rows[] = {
        {"first gear at 40: up (over 0.85 x 38)", 0, 1, 40.0f, 0.0f, 1, 1},
        {"first gear at 30: stays", 0, 1, 30.0f, 0.0f, 0, 1},
        {"first gear rolling back at 40: the front wheel turns backwards", 0, 1, -40.0f, 0.0f, 0, 1},
        {"second gear at 25: down (under 0.75 x 38)", 1, 1, 25.0f, 0.0f, 0, 1},
        {"second gear at 35: stays", 1, 1, 35.0f, 0.0f, 1, 1},
        {"at rest with the brake held: reverse", 0, 1, 0.0f, 1.0f, 0, -1},
        {"reverse, brake released at rest: first", 0, -1, 0.0f, 0.0f, 0, 1},
        {"reverse, brake released rolling back at 7.2: stays", 0, -1, -7.2f, 0.0f, 0, -1},
    };
    for (const GearboxRow& r : rows) {
        CarRig rig;
        auto& car = rig.spawn();
        rig.run(2.1f);
        car.canControl = false;
        for (int i = 0; i < 50; ++i) {
            holdAt(rig, r.kmh);
            rig.frame();
        }
        car.canControl = true;
        car.currentGear = r.gear;
        car.direction = r.direction;
        rig.pedals(0.0f, r.brake);
        holdAt(rig, r.kmh);
        rig.frame();
        const bool changes = r.expectGear != r.gear || r.expectDirection != r.direction;
        EXPECT_EQ(car.changingGear, changes) << r.name;
        EXPECT_EQ(car.currentGear, r.gear) << r.name << ": the old gear stays in during the change";
        for (int i = 0; i < 25; ++i) {
            holdAt(rig, r.kmh);
            rig.frame();
        }
        EXPECT_FALSE(car.changingGear) << r.name;
        EXPECT_EQ(car.currentGear, r.expectGear) << r.name;
        EXPECT_EQ(car.direction, r.expectDirection) << r.name;
    }
}

// The automatic box when the driven wheels and the body disagree, as in a
// slide: each row sets the body's speed, the rear wheels' rolling speed (the
// engine follows them), the handbrake, the drift state and the time since the
// last change ended, and lets the box decide once, with no frame between.
TEST(ControllerGearbox, AutomaticBoxHoldsItsGearInASlide) {
    struct Row {
        const char* name;
        int gear;
        float body, wheels;  // km/h
        bool handbrake, drifting;
        double sinceChange;  // s
        int expectGear;
    };
    // Gear speeds 39 and 78: up at 0.85 x 39 = 33.2 of the body's speed, or
    // in a slide of the wheels' with the body at 0.75 x 39 = 29.3 or more;
    // down below 29.3 (body and wheels).
    const Row rows[] = {
        {"first, body 30, wheels spinning at 45, drifting: up", 0, 30.0f, 45.0f, false, true, 5.0, 1},
        {"first, body 30, wheels spinning at 45, straight: stays (by the body's speed)", 0, 30.0f, 45.0f, false, false, 5.0, 0},
        {"first, body 20, wheels spinning at 45, drifting: stays (second would shift back)", 0, 20.0f, 45.0f, false, true, 5.0, 0},
        {"first, body and wheels at 34: up", 0, 34.0f, 34.0f, false, false, 5.0, 1},
        {"first, body and wheels at 40, handbrake: stays (the clutch is open)", 0, 40.0f, 40.0f, true, false, 5.0, 0},
        {"second, body and wheels at 20: down", 1, 20.0f, 20.0f, false, false, 5.0, 0},
        {"second, body 20, wheels spinning at 45: stays", 1, 20.0f, 45.0f, false, false, 5.0, 1},
        {"second, body and wheels at 20, drifting: stays", 1, 20.0f, 20.0f, false, true, 5.0, 1},
        {"second, body 20, rear locked by the handbrake: stays", 1, 20.0f, 0.0f, true, false, 5.0, 1},
        {"second, body and wheels at 20, 0.5 s after a change: stays", 1, 20.0f, 20.0f, false, false, 0.5, 1},
        {"second, body and wheels at 20, 1.1 s after a change: down", 1, 20.0f, 20.0f, false, false, 1.1, 0},
        {"second, body 60, wheels at 70, drifting: up", 1, 60.0f, 70.0f, false, true, 5.0, 2},
    };
    using Access = VHX_CarControllerV3_TestAccess<GearboxTag>;
    for (const Row& r : rows) {
        CarRig rig;
        auto& car = rig.spawn();
        rig.run(2.1f);
        ASSERT_NEAR(car.gearSpeed[0], 39.0f, 0.01f);
        car.currentGear = r.gear;
        car.speed = r.body;
        car.RearLeftWheelCollider->wheelRPMToSpeed = car.RearRightWheelCollider->wheelRPMToSpeed = r.wheels;
        car.FrontLeftWheelCollider->rpm = 100.0f;  // rolling forward
        car.handbrakeInput = r.handbrake ? 1.0f : 0.0f;
        car.driftingNow = r.drifting;
        Access::lastChangeEndedAt(car, rig.engine.time().time - r.sinceChange);
        Access::AutomaticShift(car);
        EXPECT_EQ(car.changingGear, r.expectGear != r.gear) << r.name;
        car.canControl = false;  // the change runs to its end with no further decision
        rig.run(car.gearShiftingDelay + 0.1f);
        EXPECT_EQ(car.currentGear, r.expectGear) << r.name;
    }
}

TEST(ControllerGearbox, HoldingTheBrakeAtRestReversesThenTheBrakeDrivesBackwards) {
    CarRig rig;
    auto& car = rig.spawn();
    rig.run(2.1f);
    rig.pedals(0.0f, 1.0f);
    rig.run(car.gearShiftingDelay + 0.1f);
    ASSERT_EQ(car.direction, -1);
    EXPECT_FLOAT_EQ(car._gasInput(), 1.0f) << "the brake pedal is the throttle in reverse";
    EXPECT_FLOAT_EQ(car._brakeInput(), 0.0f);
    rig.run(2.0f);
    EXPECT_LT(rig.forwardSpeedMs(), -1.0f) << "moving backwards";
    EXPECT_EQ(car.direction, -1);

    // The throttle pedal now brakes; once slower than 1 m/s backwards the car takes first gear.
    rig.pedals(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(car._brakeInput(), 1.0f);
    float t = rig.runUntil(6.0f, [&] { return car.direction == 1; });
    EXPECT_GT(t, 0.0f) << "first gear comes back";
    EXPECT_GT(rig.forwardSpeedMs(), -1.0f);
    rig.run(2.0f);
    EXPECT_GT(rig.forwardSpeedMs(), 1.0f) << "and the throttle drives forward again";
}

TEST(ControllerGearbox, FullThrottleShiftsUpAtTheGearSpeedsAndCutsTorqueWhileShifting) {
    CarRig rig;
    auto& car = rig.spawn("AE86", glm::vec3(0.0f, 0.0f, -4000.0f));
    rig.run(2.1f);
    rig.pedals(1.0f, 0.0f);
    int lastGear = 0;
    bool wasChanging = false;
    for (int i = 0; i < 1500 && car.currentGear < 3; ++i) {
        rig.frame();
        if (car.changingGear && !wasChanging) {
            // The request is made the frame the speed first reaches 0.85 x the gear's speed.
            EXPECT_GE(car.speed, 0.85f * car.gearSpeed[static_cast<std::size_t>(car.currentGear)]);
            EXPECT_LT(car.speed, 0.85f * car.gearSpeed[static_cast<std::size_t>(car.currentGear)] + 1.0f);
        }
        if (car.changingGear) {
            EXPECT_EQ(car._gasInput(), 0.0f);
        }
        if (car.currentGear != lastGear) {
            EXPECT_EQ(car.currentGear, lastGear + 1);
            lastGear = car.currentGear;
        }
        wasChanging = car.changingGear;
    }
    EXPECT_EQ(car.currentGear, 3);
}

TEST(ControllerGearbox, ManualShiftButtonsAndEnableAbandonsAChange) {
    CarRig rig;
    rig.settings().useAutomaticGear = false;
    auto& car = rig.spawn();
    rig.run(2.1f);
    const float delay = car.gearShiftingDelay + 0.06f;

    car.GearDown();  // from first: reverse
    EXPECT_TRUE(car.changingGear);
    car.GearDown();  // refused while changing
    rig.run(delay);
    EXPECT_EQ(car.direction, -1);
    EXPECT_EQ(car.currentGear, 0);

    car.GearUp();  // leaving reverse: forward at once, first gear after the change
    EXPECT_EQ(car.direction, 1);
    rig.run(delay);
    EXPECT_EQ(car.currentGear, 0);

    car.GearUp();
    car.GearUp();  // refused while changing
    rig.run(delay);
    EXPECT_EQ(car.currentGear, 1);

    car.GearUp();
    car.setEnabled(false);
    car.setEnabled(true);
    EXPECT_FALSE(car.changingGear) << "enabling abandons the change in progress";
}

// Torque curves ------------------------------------------------------------------------------

TEST(ControllerTorqueCurve, BuildsGearSpeedsAndCurvesOncePerTopSpeed) {
    CarRig rig;
    LogCapture log(rig.engine.log());
    auto& car = rig.spawn();
    car.maxSpeed = 220.0f;
    car.totalGears = 6;
    car.currentGear = 2;
    car.TorqueCurve();
    const float speeds[] = {36.67f, 73.33f, 110.0f, 146.67f, 183.33f, 220.0f};
    ASSERT_EQ(car.gearSpeed.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(car.gearSpeed[static_cast<std::size_t>(i)], speeds[i], 0.01f) << i;
    EXPECT_EQ(car.currentGear, 0);

    struct Point { int gear; float speed, factor; };
    const Point points[] = {
        {0, 0.0f, 1.0f}, {0, 6.0f, 1.0f}, {0, 12.2f, 1.0f},  // first gear: full up to a third of its speed
        {0, 36.67f, 0.0f}, {0, 60.0f, 0.0f},                 // then down to 0, and 0 beyond
        {2, 0.0f, 0.125f}, {2, 73.33f, 0.75f}, {2, 110.0f, 0.1f}, {2, 220.0f, -3.0f}, {2, 400.0f, -3.0f},
        {5, 0.0f, 0.0f}, {5, 183.33f, 0.375f}, {5, 220.0f, 0.1f},
    };
    for (const Point& p : points) {
        EXPECT_NEAR(car.engineTorqueCurve[static_cast<std::size_t>(p.gear)].evaluate(p.speed), p.factor, 0.002f)
            << "gear " << p.gear << " at " << p.speed;
    }
    const float mid = car.engineTorqueCurve[0].evaluate(24.0f);
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 1.0f);

    // Unchanged top speed: nothing is rebuilt, the gear stays.
    car.currentGear = 3;
    auto before = car.engineTorqueCurve[2].keys().size();
    car.TorqueCurve();
    EXPECT_EQ(car.currentGear, 3);
    EXPECT_EQ(car.engineTorqueCurve[2].keys().size(), before);
    EXPECT_EQ(car.gearSpeed.size(), 6u);

    // No gears: the car gets one, with a curve to drive with.
    car.totalGears = 0;
    car.maxSpeed = 100.0f;
    car.TorqueCurve();
    EXPECT_TRUE(log.contains("You are trying to set your vehicle gear to 0 or below! Why you trying to do this???",
                             LogLevel::Error));
    EXPECT_EQ(car.totalGears, 1);
    ASSERT_EQ(car.engineTorqueCurve.size(), 1u);
    ASSERT_EQ(car.gearSpeed.size(), 1u);
    EXPECT_FLOAT_EQ(car.gearSpeed[0], 100.0f);
    rig.run(2.1f);  // engine start
    rig.pedals(1.0f, 0.0f);
    rig.run(1.0f);
    EXPECT_GT(rig.speedMs(), 1.0f) << "the one-gear car drives";
}

// Keyboard -----------------------------------------------------------------------------------

TEST(ControllerKeyboard, ReadsPedalsSteeringKeysAndManualShifts) {
    CarRig rig;
    rig.settings().controllerType = VHX_Settings::ControllerType::Keyboard;
    rig.settings().useAutomaticGear = false;
    auto& car = rig.spawn();
    Input& in = rig.engine.input();
    rig.run(2.1f);
    auto tap = [&](KeyCode key) {
        in.feedKey(key, true);
        rig.frame();
        in.feedKey(key, false);
        rig.frame();
    };

    in.feedAxis("Vertical", 1.0f);
    in.feedAxis("Horizontal", -1.0f);
    rig.run(1.0f);
    EXPECT_NEAR(car.gasInput, 1.0f, 1e-4f);
    EXPECT_EQ(car.brakeInput, 0.0f);
    EXPECT_NEAR(car.steerInput, -1.0f, 1e-4f);
    in.feedAxis("Vertical", -1.0f);
    rig.run(1.0f);
    EXPECT_NEAR(car.brakeInput, 1.0f, 1e-4f);
    in.clearAxisFeed("Vertical");
    in.clearAxisFeed("Horizontal");

    in.feedKey(KeyCode::Space, true);
    in.feedKey(KeyCode::F, true);
    rig.frame();
    EXPECT_EQ(car.handbrakeInput, 1.0f);
    EXPECT_EQ(car.boostInput, 2.5f);
    in.feedKey(KeyCode::Space, false);
    in.feedKey(KeyCode::F, false);
    rig.frame();
    EXPECT_EQ(car.handbrakeInput, 0.0f);
    EXPECT_EQ(car.boostInput, 1.0f);

    using I = VHX_CarControllerV3::IndicatorsOn;
    tap(KeyCode::E);
    EXPECT_EQ(car.indicatorsOn, I::Right);
    tap(KeyCode::Q);
    EXPECT_EQ(car.indicatorsOn, I::Left);
    tap(KeyCode::Q);
    EXPECT_EQ(car.indicatorsOn, I::Off);
    tap(KeyCode::Z);
    EXPECT_EQ(car.indicatorsOn, I::All);
    tap(KeyCode::L);
    EXPECT_TRUE(car.lowBeamHeadLightsOn);
    in.feedKey(KeyCode::K, true);
    rig.frame();
    EXPECT_TRUE(car.highBeamHeadLightsOn);
    in.feedKey(KeyCode::K, false);
    rig.frame();
    EXPECT_FALSE(car.highBeamHeadLightsOn);

    const float delay = car.gearShiftingDelay + 0.06f;
    tap(KeyCode::LeftShift);
    rig.run(delay);
    EXPECT_EQ(car.currentGear, 1);
    tap(KeyCode::LeftControl);
    rig.run(delay);
    tap(KeyCode::LeftControl);
    rig.run(delay);
    EXPECT_EQ(car.direction, -1) << "down from first is reverse";
    tap(KeyCode::LeftShift);
    rig.run(delay);
    EXPECT_EQ(car.direction, 1);
    EXPECT_EQ(car.currentGear, 0);

    tap(KeyCode::I);
    EXPECT_FALSE(car.engineRunning) << "the start key stops a running engine";
}

// Steering keys are all or nothing, so the steering ramps: out at 5 per
// second at rest, 2 from 100 km/h on, back to the centre at 10 (also on the
// way to the other side, without a jump).
TEST(ControllerKeyboard, SteeringKeysRampOutSlowerAtSpeedAndComeBackQuicker) {
    struct Step { KeyCode key; int frames; float steer; };
    struct Case { const char* name; float kmh; std::vector<Step> steps; };
    const KeyCode none = KeyCode::None;
    const Case cases[] = {
        {"at rest", 0.0f,
         {{KeyCode::RightArrow, 5, 0.5f}, {KeyCode::RightArrow, 10, 1.0f}, {none, 3, 0.4f}, {none, 3, 0.0f},
          {KeyCode::LeftArrow, 5, -0.5f}, {KeyCode::RightArrow, 2, -0.1f}, {KeyCode::RightArrow, 1, 0.0f},
          {KeyCode::RightArrow, 2, 0.2f}}},
        {"at speed", 110.0f, {{KeyCode::D, 5, 0.2f}, {KeyCode::D, 5, 0.4f}, {none, 2, 0.0f}, {KeyCode::A, 5, -0.2f}}},
    };
    for (const Case& c : cases) {
        CarRig rig;
        rig.settings().controllerType = VHX_Settings::ControllerType::Keyboard;
        auto& car = rig.spawn();
        Input& in = rig.engine.input();
        rig.run(2.1f);  // engine start
        float t = 0.0f;
        for (const Step& s : c.steps) {
            for (KeyCode k : {KeyCode::RightArrow, KeyCode::LeftArrow, KeyCode::D, KeyCode::A}) in.feedKey(k, k == s.key);
            for (int i = 0; i < s.frames; ++i) {
                // Straight ahead at the case's speed: no slide, no help.
                rig.body().setVelocity(car.transform().forward() * (c.kmh / 3.6f));
                rig.body().setAngularVelocity(glm::vec3(0.0f));
                rig.frame();
            }
            t += static_cast<float>(s.frames) * CarRig::kStep;
            EXPECT_NEAR(car.steerInput, s.steer, 1e-3f) << c.name << " at " << t << " s";
        }
    }
}

// Let go in a slide, the keys' steering rests on a counter-steer toward the
// travel (a third of the body slip at the front wheels); straight on, or with
// a stick, there is none.
TEST(ControllerKeyboard, LettingGoOfTheKeysInASlideCounterSteersTowardTheTravel) {
    struct Case { const char* name; float slipDeg; std::optional<float> stick; float wheelsDeg; };
    const Case cases[] = {
        {"sliding right", 20.0f, {}, 6.0f},
        {"sliding left", -30.0f, {}, -9.0f},
        {"straight", 0.0f, {}, 0.0f},
        {"a centred stick is let go too", 20.0f, 0.0f, 6.0f},
        {"a stick steers as it stands", 20.0f, -0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        CarRig rig;
        rig.settings().controllerType = VHX_Settings::ControllerType::Keyboard;
        auto& car = rig.spawn();
        Input& in = rig.engine.input();
        rig.run(2.1f);
        if (c.stick) in.feedAxis("Horizontal", *c.stick);
        const float slip = glm::radians(c.slipDeg);
        for (int i = 0; i < 30; ++i) {
            const Transform& t = car.transform();
            rig.body().setVelocity((t.forward() * std::cos(slip) + t.right() * std::sin(slip)) * (25.0f / 3.6f));
            rig.body().setAngularVelocity(glm::vec3(0.0f));
            rig.frame();
        }
        if (c.stick && *c.stick != 0.0f) {
            EXPECT_NEAR(car.steerInput, *c.stick, 1e-3f) << c.name;
            continue;
        }
        // In first gear, where the controller's own counter-steering is off.
        ASSERT_EQ(car.currentGear, 0) << c.name;
        // (the tyres have taken a little of the slip by the time it is read)
        EXPECT_NEAR(car.caliperRotationAngle, c.wheelsDeg, 0.3f) << c.name;
    }
}

}  // namespace
}  // namespace cs::testing
