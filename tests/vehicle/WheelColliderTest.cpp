// The wheel component: creation presets, the drift behaviour's drive switch,
// grip by ground surface, the drift schedule, slip and skid marks, model
// alignment and camber.

#include "support/CarRig.h"

#include "engine/render/ParticleEmitter.h"
#include "vehicle/VHX_Skidmarks.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace cs::testing {
namespace {

using BehaviorType = VHX_Settings::BehaviorType;
using WheelType = VHX_CarControllerV3::WheelType;

// The four numbers in v stand for extremum slip, extremum value, asymptote slip and asymptote
// value, in that order. The array reference makes the compiler reject a row of any other length.
void expectCurve(const FrictionCurve& c, const float (&v)[4], const std::string& what) {
    EXPECT_FLOAT_EQ(c.extremumSlip, v[0]) << what;
    EXPECT_FLOAT_EQ(c.extremumValue, v[1]) << what;
    EXPECT_FLOAT_EQ(c.asymptoteSlip, v[2]) << what;
    EXPECT_FLOAT_EQ(c.asymptoteValue, v[3]) << what;
}

TEST(WheelCreation, PresetCurvesAndForcePointByBehaviour) {
    // forceLo is the result expected for a force point that starts at 0, forceHi for one that
    // starts at 5.
    struct Case { BehaviorType type; float forward[4], sideways[4]; float forceLo, forceHi; };
    // Custom keeps the wheel physics' own curves and force point.
    const Case cases[] = {
        {BehaviorType::Simulator, {0.2f, 1.0f, 0.8f, 0.75f}, {0.25f, 1.0f, 0.5f, 0.75f}, 0.1f, 1.0f},
        {BehaviorType::Racing, {0.2f, 1.0f, 0.8f, 0.75f}, {0.3f, 1.0f, 0.25f, 0.75f}, 0.25f, 1.0f},
        {BehaviorType::SemiArcade, {0.2f, 2.0f, 2.0f, 2.0f}, {0.25f, 2.0f, 2.0f, 2.0f}, 0.35f, 1.0f},
        {BehaviorType::Drift, {0.2f, 1.0f, 0.8f, 0.75f}, {0.9f, 1.0f, 0.7f, 2.0f}, 0.15f, 1.0f},
        {BehaviorType::Fun, {0.2f, 2.0f, 2.0f, 2.0f}, {0.25f, 2.0f, 2.0f, 2.0f}, 0.75f, 2.0f},
        {BehaviorType::Custom, {0.4f, 1.0f, 0.8f, 0.5f}, {0.2f, 1.0f, 0.5f, 0.75f}, 0.0f, 5.0f},
    };
    for (const Case& c : cases) {
        // A new rig for each row, because the behaviour has to be in the settings before the car
        // is spawned.
        CarRig rig;
        rig.settings().behaviorType = c.type;
        rig.spawn("AE86", glm::vec3(0.0f), [](VHX_CarControllerV3& car) {
            // The two front wheels start at far ends so that one spawn shows both limits of a
            // preset. For Racing, 0 is expected to rise to 0.25 and 5 to drop to 1, while Custom
            // leaves both as they are.
            car.FrontLeftWheelCollider->wheelCollider().forceAppPointDistance = 0.0f;
            car.FrontRightWheelCollider->wheelCollider().forceAppPointDistance = 5.0f;
            // A stiffness other than 1 shows that applying a preset curve does not replace it. The
            // wheel is expected to remember it in orgForwardStiffness.
            car.RearLeftWheelCollider->wheelCollider().forwardFriction.stiffness = 0.8f;
        });
        const std::string row = "behaviour " + std::to_string(static_cast<int>(c.type));
        WheelPhysics& fl = rig.wheel(0).wheelCollider();
        expectCurve(fl.forwardFriction, c.forward, row + " forward");
        expectCurve(fl.sidewaysFriction, c.sideways, row + " sideways");
        EXPECT_FLOAT_EQ(fl.forceAppPointDistance, c.forceLo) << row;
        EXPECT_FLOAT_EQ(rig.wheel(1).wheelCollider().forceAppPointDistance, c.forceHi) << row;
        EXPECT_FLOAT_EQ(rig.wheel(2).orgForwardStiffness, 0.8f) << row << ": the stiffness is kept";
        // The wheel mass follows from the body: a 1500 kg car, for example, would get wheels of
        // 100 kg.
        EXPECT_FLOAT_EQ(fl.mass, rig.body().mass() / 15.0f) << row;
    }
}

TEST(WheelCreation, DriftSwitchesAFrontDriveCarToRearDriveOnce) {
    struct Case { BehaviorType type; WheelType expected; int messages; };
    // The Simulator row is the counter-check: the same front-drive car keeps its FWD setting and
    // nothing is logged.
    for (const Case& c : {Case{BehaviorType::Drift, WheelType::RWD, 1}, Case{BehaviorType::Simulator, WheelType::FWD, 0}}) {
        CarRig rig;
        // The capture has to exist before the spawn, since no frame is run afterwards and the
        // message must already have been written by then.
        LogCapture log(rig.engine.log());
        rig.settings().behaviorType = c.type;
        auto& car = rig.spawn("AE86", glm::vec3(0.0f), [](VHX_CarControllerV3& v) { v._wheelTypeChoise = WheelType::FWD; });
        EXPECT_EQ(car._wheelTypeChoise, c.expected);
        // The whole text is matched, doubled quotes and trailing space included, so a change of
        // wording in the component has to be repeated here. Counting, not just finding, catches a
        // message written once per wheel.
        EXPECT_EQ(log.count("Current behavior mode is ''Drift'', but your vehicle named AE86 was FWD. You have to use "
                            "RWD, AWD, or BIASED to rear wheels. Setting it to *RWD* now. "),
                  c.messages);
    }
}

TEST(WheelFriction, GripAndDampingComeFromTheSurfaceUnderTheWheel) {
    // traction and tyre are inputs set on each wheel; forward, sideways and damp are the results.
    // The tyre factor multiplies both grips (0.9 x 1.2 = 1.08 and 0.8 x 1.2 = 0.96), the traction
    // factor only the sideways one (0.8 x 0.5 = 0.4).
    struct Case { const char* name; const char* floor; float height, traction, tyre; float forward, sideways, damp; };
    // Entry 0 is asphalt at 0.9 / 0.8 with damping 1.3; grass is listed twice
    // and the later entry wins; the creation stiffness is 1. A sports tyre
    // grips every surface by its share more.
    const Case cases[] = {
        {"asphalt", "Asphalt", 0.0f, 1.0f, 1.0f, 0.9f, 0.8f, 1.3f},
        {"asphalt, sports tyre", "Asphalt", 0.0f, 1.0f, 1.2f, 1.08f, 0.96f, 1.3f},
        {"the later of two grass entries", "Grass", 0.0f, 1.0f, 1.0f, 0.6f, 0.45f, 2.5f},
        {"traction helper scales the sideways grip", "Asphalt", 0.0f, 0.5f, 1.0f, 0.9f, 0.4f, 1.3f},
        {"unknown surface: creation stiffness, damping of entry 0", "Ice", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.3f},
        {"in the air: the same", "Asphalt", 5.0f, 0.5f, 1.0f, 1.0f, 0.5f, 1.3f},
        {"in the air, sports tyre", "Asphalt", 5.0f, 1.0f, 1.2f, 1.2f, 1.2f, 1.3f},
    };
    for (const Case& c : cases) {
        CarRig rig;
        auto& ground = *VHX_GroundMaterials::Instance();
        // In each entry the second and third fields are the forward and sideways grip, and the
        // fifth is the damping rate.
        ground.frictions = {
            {"Asphalt", 0.9f, 0.8f, 0.25f, 1.3f, "", ""},
            {"Grass", 0.55f, 0.5f, 0.6f, 2.0f, "", ""},
            {"Grass", 0.6f, 0.45f, 0.6f, 2.5f, "", ""},
        };
        // The surface is recognised by the name of the object under the wheel, so renaming the
        // floor is enough to change it. "Ice" matches no entry and gives the fallback row.
        rig.asphalt->name = c.floor;
        // The traction helper would set its own sideways factor; the table sets it.
        rig.spawn("AE86", glm::vec3(0.0f, c.height, 0.0f), [](VHX_CarControllerV3& v) { v.tractionHelper = false; });
        // Set after the spawn and before the run, so that the wheels work with these factors
        // during the steps that follow.
        for (int i = 0; i < 4; ++i) {
            rig.wheel(i).tractionHelpedSidewaysStiffness = c.traction;
            rig.wheel(i).tyreGrip = c.tyre;
        }
        // Long enough for the wheels to update, and short enough that a car released at 5 m drops
        // only about 5 cm and is still in the air.
        rig.run(0.1f);
        for (int i = 0; i < 4; ++i) {
            WheelPhysics& w = rig.wheel(i).wheelCollider();
            // The exact comparison with zero is fine here because the heights are literals from
            // the table, not computed values.
            EXPECT_EQ(rig.wheel(i).isGrounded, c.height == 0.0f) << c.name;
            EXPECT_FLOAT_EQ(w.forwardFriction.stiffness, c.forward) << c.name << " wheel " << i;
            EXPECT_FLOAT_EQ(w.sidewaysFriction.stiffness, c.sideways) << c.name << " wheel " << i;
            EXPECT_FLOAT_EQ(w.wheelDampingRate, c.damp) << c.name << " wheel " << i;
        }
    }
}

TEST(WheelFriction, DriftScheduleLoosensTheTyresWithSidewaysSpeed) {
    // The expected numbers fit a loss that grows with the square of the speed. At 2 m/s, 1 - 4 /
    // 15 = 0.7333 for the extremum values and 0.75 - 4 / 30 = 0.6167 for the front's forward
    // asymptote, each held within its own limits. The rear's forward extremum stops at 0.75, for
    // instance. The sideways asymptote does not slide but jumps: between 1.2 and 1.25 m/s in
    // front, between 3.6 and 3.7 m/s at the rear.
    struct Case { float v; float front[4], rear[4]; };
    // forward extremum, forward asymptote, sideways extremum, sideways asymptote
    const Case cases[] = {
        {0.0f, {1.0f, 0.75f, 0.99f, 0.02f}, {1.0f, 0.75f, 0.99f, 0.02f}},
        {2.0f, {0.7333f, 0.6167f, 0.7333f, 0.7f}, {0.75f, 0.75f, 0.7333f, 0.02f}},
        {-2.0f, {0.7333f, 0.6167f, 0.7333f, 0.7f}, {0.75f, 0.75f, 0.7333f, 0.02f}},
        {4.0f, {0.3f, 0.3f, 0.7f, 0.7f}, {0.75f, 0.75f, 0.5f, 0.3f}},
        {1.2f, {0.904f, 0.702f, 0.904f, 0.02f}, {0.904f, 0.75f, 0.904f, 0.02f}},  // just under the front's jump
        {1.25f, {0.8958f, 0.6979f, 0.8958f, 0.7f}, {0.8958f, 0.75f, 0.8958f, 0.02f}},
        {3.6f, {0.3f, 0.318f, 0.7f, 0.7f}, {0.75f, 0.75f, 0.5f, 0.02f}},   // just under the rear's jump
        {3.7f, {0.3f, 0.3f, 0.7f, 0.7f}, {0.75f, 0.75f, 0.5f, 0.3f}},
        {10.0f, {0.3f, 0.3f, 0.7f, 0.7f}, {0.75f, 0.75f, 0.5f, 0.3f}},
    };
    // One car serves all rows, and the speeds go down as well as up. The row for 1.2 m/s after the
    // one for 4 m/s passes only if the curves are worked out afresh from the current speed and not
    // from their last values.
    CarRig rig;
    rig.spawn();
    for (const Case& c : cases) {
        // The car is spawned facing along z, so a velocity along x is purely sideways. The rows
        // for 2 and -2 expect the same curves, as the direction of the slide must not matter.
        rig.body().setVelocity(glm::vec3(c.v, 0.0f, 0.0f));
        // Wheel 0 is a front wheel and wheel 3 a rear one; the two axles have different limits.
        for (int i : {0, 3}) {
            VHX_WheelCollider& w = rig.wheel(i);
            // Called directly, without a frame in between, so that no physics step can change the
            // velocity just set.
            w.Drift(0.0f);
            const float* e = i == 0 ? c.front : c.rear;
            const char* which = i == 0 ? "front" : "rear";
            // The table is rounded to four decimals, hence a tolerance instead of an exact match.
            EXPECT_NEAR(w.forwardFrictionCurve.extremumValue, e[0], 1e-3f) << which << " at " << c.v;
            EXPECT_NEAR(w.forwardFrictionCurve.asymptoteValue, e[1], 1e-3f) << which << " at " << c.v;
            EXPECT_NEAR(w.sidewaysFrictionCurve.extremumValue, e[2], 1e-3f) << which << " at " << c.v;
            EXPECT_NEAR(w.sidewaysFrictionCurve.asymptoteValue, e[3], 1e-3f) << which << " at " << c.v;
            EXPECT_FLOAT_EQ(w.sidewaysFrictionCurve.extremumSlip, 0.9f) << "slips stay as set";
        }
    }
}

TEST(WheelSlip, SkidMarksNeedASlideOnAMovingCar) {
    CarRig rig;
    LogCapture log(rig.engine.log());
    auto& car = rig.spawn();
    // Four wheels but one message: the manager is created once and then shared, which the pointer
    // comparison below confirms for each wheel.
    EXPECT_EQ(log.count("No skidmarks object found. Creating new one..."), 1);
    auto managers = rig.engine.findObjectsOfType<VHX_Skidmarks>();
    ASSERT_EQ(managers.size(), 1u);
    VHX_Skidmarks& marks = *managers[0];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.wheel(i).skidmarks.get(), &marks);
    rig.run(2.1f);

    // Wheelspin of a pinned car: a lot of slip, no marks.
    rig.car->straightLineTraction = false;  // it would hold the spin down
    rig.pedals(1.0f, 0.0f);
    // The speed check in the loop runs only in frames that reach full spin. This flag makes the
    // test fail if no frame does, instead of passing with nothing checked.
    bool sawFullSpin = false;
    for (int i = 0; i < 60; ++i) {
        // Both velocities are cleared before each frame, so the driven wheels turn under a car
        // that cannot pull away. That keeps the slip high while the car's own speed stays near
        // zero.
        rig.body().setVelocity(glm::vec3(0.0f));
        rig.body().setAngularVelocity(glm::vec3(0.0f));
        rig.frame();
        VHX_WheelCollider& rr = rig.wheel(3);
        WheelHit hit;
        rr.wheelCollider().getGroundHit(hit);
        // The rolling speed loses at most a quarter to wheelspin.
        const float rolling = rr.rpm * rr.wheelCollider().radius / 2.8f;
        // Near full slip the loss should be close to its full quarter. If it grows in proportion
        // to the slip, 0.98 leaves 0.755 of the rolling speed, which is within the 1 % tolerance
        // around 0.75. Small rolling speeds are left out because that tolerance shrinks with them.
        if (hit.forwardSlip >= 0.98f && rolling > 1.0f) {
            sawFullSpin = true;
            EXPECT_NEAR(rr.wheelRPMToSpeed, 0.75f * rolling, 0.01f * rolling);
        }
    }
    EXPECT_TRUE(sawFullSpin);
    // Proves that the missing marks are not due to missing slip.
    EXPECT_GT(rig.wheel(3).totalSlip, 0.4f);
    EXPECT_EQ(marks.totalAdded(), 0) << "standing wheelspin leaves no mark";
    // -1 means that the wheel has no strip in progress; other values are indices into the
    // manager's sections.
    EXPECT_EQ(rig.wheel(3).lastSkidmark, -1);

    // A locked rear axle at 15 m/s: strips behind the rear wheels.
    rig.pedals(0.0f, 0.0f);
    rig.rollAt(15.0f);
    // The last argument is the handbrake. It is pulled only once the car is rolling, so the rear
    // wheels lock while the car still moves.
    rig.pedals(0.0f, 0.0f, 0.0f, 1.0f);
    rig.run(0.5f);
    EXPECT_GT(marks.totalAdded(), 4);
    const int last = rig.wheel(2).lastSkidmark;
    // Must stop the test on failure, because the index is used to fetch a section right after.
    ASSERT_GE(last, 0);
    const VHX_Skidmarks::Section& s = marks.section(last);
    // A section points back to the one before it, so a valid index here shows that marks are
    // joined into a strip and not laid as separate pieces.
    EXPECT_GE(s.lastIndex, 0) << "a strip continues";
    EXPECT_NEAR(s.position.y, 0.0f, 0.05f) << "on the ground";
    EXPECT_GT(s.intensity, 0.2f);
    EXPECT_LE(s.intensity, 1.0f);
    EXPECT_NEAR(glm::length(s.positionRight - s.positionLeft), marks.markWidth, 1e-3f);
    // The car slides along z, so only the sideways position can be compared: the wheel may have
    // moved on since the section was laid.
    EXPECT_NEAR(s.position.x, rig.wheel(2).transform().position().x, 0.2f);
    EXPECT_EQ(car.speed > 0.0f, true);

    // Stopped: the next slide starts a new strip.
    ASSERT_GT(rig.runUntil(10.0f, [&] { return rig.forwardSpeedMs() < 0.05f; }), 0.0f);
    // Gives the wheel a few more steps at rest to drop its strip.
    rig.run(0.1f);
    EXPECT_EQ(rig.wheel(2).lastSkidmark, -1);
}

TEST(WheelSlip, SurfaceEffectsEmitWhileTheWheelSlides) {
    CarRig rig;
    rig.engine.showHeadless = true;  // smoke is kept only while something looks
    // Asphalt throws smoke (an emitter below the holder); grass a plain
    // object, which can only be switched on and off as a whole.
    rig.engine.resources().registerTemplate("Smoke", "Smoke", [](SceneObject& root) {
        Engine::current().createObject("Emitter", &root.transform()).addComponent<ParticleEmitter>().rateOverTime = 50.0f;
    });
    rig.engine.resources().registerTemplate("Dust", "Dust", [](SceneObject&) {});
    // Templates and table are both set up before the spawn, because the wheels make their effects
    // from them at creation; the checks below look at those effects before any frame has run.
    VHX_GroundMaterials::Instance()->frictions = {
        {"Asphalt", 1.0f, 1.0f, 0.25f, 0.1f, "Smoke", ""},
        {"Grass", 0.55f, 0.5f, 0.6f, 0.8f, "Dust", ""},
    };
    rig.spawn();
    VHX_WheelCollider& rl = rig.wheel(2);
    // One effect per table entry, in table order: index 0 is the smoke of asphalt, index 1 the
    // dust of grass. Later lines rely on both existing.
    ASSERT_EQ(rl.allWheelParticles.size(), 2u);
    SceneObject& smokeHolder = *rl.allWheelParticles[0];
    ParticleEmitter& smoke = *smokeHolder.getComponentInChildren<ParticleEmitter>(true);
    EXPECT_FALSE(smoke.emitting()) << "created with its emission off";
    EXPECT_FALSE(rl.allWheelParticles[1]->activeSelf());
    // As a child of the wheel's object the effect travels with the wheel.
    EXPECT_EQ(&smokeHolder.transform().parent()->object(), &rl.object());

    rig.run(1.0f);
    EXPECT_EQ(smoke.particleCount(), 0) << "a car at rest makes no smoke";

    // Locked rear axle at 15 m/s: the rear wheels smoke.
    rig.rollAt(15.0f);
    rig.pedals(0.0f, 0.0f, 0.0f, 1.0f);
    rig.run(0.5f);
    EXPECT_TRUE(smoke.emitting());
    EXPECT_GT(smoke.particleCount(), 0);
    EXPECT_FALSE(rl.allWheelParticles[1]->activeSelf()) << "only the surface under the wheel";

    // Stopped: no new smoke, but the holder stays active so puffs in the air
    // fade out instead of vanishing.
    rig.pedals(0.0f, 0.0f);
    // With the handbrake released the rear wheels can roll again, and four seconds leave time for
    // the slide to end.
    rig.run(4.0f);
    EXPECT_FALSE(smoke.emitting());
    EXPECT_TRUE(smokeHolder.activeSelf());
}

TEST(WheelSlip, NoSkidMarkManagerWhenMarksAreOff) {
    CarRig rig;
    // Has to be set before the spawn, since that is when a manager would be created.
    rig.settings().dontUseSkidmarks = true;
    rig.spawn();
    EXPECT_TRUE(rig.engine.findObjectsOfType<VHX_Skidmarks>().empty());
    rig.rollAt(15.0f);
    rig.pedals(0.0f, 0.0f, 0.0f, 1.0f);
    rig.run(0.5f);
    // Without this check the test would also pass if the handbrake had caused no slide at all.
    EXPECT_GT(rig.wheel(2).wheelSlipAmountForward, 0.4f) << "slip is still measured";
    EXPECT_EQ(rig.wheel(2).lastSkidmark, -1);
}

TEST(WheelModel, FollowsTheSuspensionWithSpinSteerAndCamber) {
    CarRig rig;
    rig.engine.showHeadless = true;  // the models are placed only while something looks
    auto& car = rig.spawn();
    rig.rollAt(5.0f);
    car.currentGear = 0;
    car.steerInput = 0.5f;
    rig.frame();
    VHX_WheelCollider& fl = rig.wheel(0);
    Transform& model = fl.wheelModel->transform();
    EXPECT_NEAR(model.position().y, fl.wheelCollider().radius, 0.02f) << "the tyre stands on the ground";
    EXPECT_NEAR(model.position().x, fl.transform().position().x, 0.01f);
    // The model's axle turns with the steer angle about the wheel's up axis.
    const glm::vec3 axle = glm::inverse(fl.transform().rotation()) * (model.rotation() * glm::vec3(1, 0, 0));
    // A turn by a about the up axis carries the x axis to (cos a, 0, -sin a), hence the minus
    // sign. An axle of (0.87, 0, -0.5) gives about 30 degrees.
    const float yaw = glm::degrees(std::atan2(-axle.z, axle.x));
    EXPECT_NEAR(yaw, fl.wheelCollider().steerAngle, 0.5f);
    // Makes sure the comparison above was not between two angles of zero.
    EXPECT_GT(fl.wheelCollider().steerAngle, 5.0f);
    const float before = fl.wheelRotation;
    rig.frame();
    // Adding 360 before the remainder handles an angle that wrapped between the frames: from 358
    // to 4 the difference is -354, which becomes the 6 degrees really turned.
    float turned = std::fmod(fl.wheelRotation - before + 360.0f, 360.0f);
    // One turn per minute is 360 degrees in 60 seconds, which is where the 6 comes from; kStep
    // scales it to a single frame.
    EXPECT_NEAR(turned, fl.rpm * 6.0f * CarRig::kStep, 1.0f) << "rpm x 6 degrees per second";

    // Camber from the store (front 15 - 10 = 5, rear 11 - 10 = 1) tilts both tops inward.
    EXPECT_FLOAT_EQ(fl.camber, 5.0f);
    EXPECT_FLOAT_EQ(rig.wheel(3).camber, 1.0f);
    const glm::vec3 flUp = fl.transform().rotation() * glm::vec3(0, 1, 0);
    const glm::vec3 frUp = rig.wheel(1).transform().rotation() * glm::vec3(0, 1, 0);
    // A lean of 5 degrees moves the top by sin 5 = 0.087 along x, so 0.05 tells a real tilt from
    // noise. The two sides need opposite signs.
    EXPECT_GT(flUp.x, 0.05f) << "left wheel top leans right, toward the centre";
    EXPECT_LT(frUp.x, -0.05f) << "right wheel top leans left";
}

TEST(WheelModel, CamberSideFollowsTheLocalPosition) {
    struct Case { float x, camber, roll; };
    // Angles are read back between 0 and 360, so 355 stands for -5 and 357 for -3. A negative x
    // flips the sign of the camber; x = 0 counts with the positive side.
    const Case cases[] = {{-0.7f, 5.0f, 355.0f}, {0.0f, 5.0f, 5.0f}, {0.7f, 5.0f, 5.0f}, {0.7f, -3.0f, 357.0f}};
    CarRig rig;
    rig.spawn();
    VHX_WheelCollider& w = rig.wheel(2);
    // Pitch and yaw get values of their own to show that the camber call replaces only the roll.
    w.transform().setLocalEulerAngles(glm::vec3(10.0f, 20.0f, 0.0f));
    for (const Case& c : cases) {
        w.transform().localPosition.x = c.x;
        w.camber = c.camber;
        w.WheelCamber();
        const glm::vec3 e = w.transform().localEulerAngles();
        EXPECT_NEAR(e.z, c.roll, 0.01f) << "x " << c.x << " camber " << c.camber;
        EXPECT_NEAR(e.x, 10.0f, 0.01f);
        EXPECT_NEAR(e.y, 20.0f, 0.01f);
    }
}

TEST(WheelModel, RestingCarLeavesItsModelsAlone) {
    CarRig rig;
    rig.engine.showHeadless = true;  // the models are placed only while something looks
    auto& car = rig.spawn();
    rig.run(3.0f);
    // The rest of the test means something only if the car has really come to rest, so a car still
    // awake ends it here.
    ASSERT_TRUE(car.sleepingRigid);
    Transform& model = rig.wheel(2).wheelModel->transform();
    // Lifting the model by a metre makes any later placement visible, as it would pull the model
    // back to the wheel.
    model.setPosition(model.position() + glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 moved = model.position();
    rig.run(0.2f);
    // Compared exactly: nothing may write to the model while the car rests.
    EXPECT_EQ(model.position(), moved);
    car.steerInput = 0.2f;  // no longer resting
    rig.run(0.5f);
    // Half of the added metre is margin enough to tell a placed model from one left hanging,
    // whatever small movement the suspension makes.
    EXPECT_LT(model.position().y, moved.y - 0.5f);
}

// The models are placed only while something looks at the scene, and nothing
// else of the car depends on them: a drive with the placement and one without
// end in the same state to the bit, and a model left alone is placed as soon
// as the scene is shown.
TEST(WheelModel, PlacedOnlyWhileTheSceneIsShown) {
    // Car pose, rpm and spin are taken at the end of the drive; the model poses come one frame
    // later, when both runs are shown.
    struct End {
        glm::vec3 position;
        glm::quat rotation;
        float rpm[4], spin[4];
        glm::vec3 model[4];
        glm::quat modelTurn[4];
    };
    // Each call builds its own rig and drives it with the same inputs, so the shown flag is the
    // only difference between the two runs.
    auto drive = [](bool shown) {
        CarRig rig;
        rig.engine.showHeadless = shown;
        auto& car = rig.spawn();
        // A local position, so it stays comparable although the car drives away in the meantime.
        const glm::vec3 rest = rig.wheel(2).wheelModel->transform().localPosition;
        rig.rollAt(8.0f);
        rig.pedals(0.6f, 0.0f, 0.4f);
        rig.run(1.5f);
        End e;
        e.position = car.transform().position();
        e.rotation = car.transform().rotation();
        for (int i = 0; i < 4; ++i) {
            e.rpm[i] = rig.wheel(i).rpm;
            e.spin[i] = rig.wheel(i).wheelRotation;
        }
        if (!shown) {
            EXPECT_EQ(rig.wheel(2).wheelModel->transform().localPosition, rest) << "left where it stood";
            // Switched on only after the hidden drive has been recorded, so the frame below is the
            // first one that can place the models.
            rig.engine.showHeadless = true;
        }
        // Run in both cases. If only the hidden run took this frame, its models would be one step
        // ahead and the exact comparison would fail.
        rig.frame();
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(rig.wheel(i).isGrounded) << "wheel " << i;
            e.model[i] = rig.wheel(i).wheelModel->transform().position();
            e.modelTurn[i] = rig.wheel(i).wheelModel->transform().rotation();
        }
        return e;
    };
    const End shown = drive(true), unseen = drive(false);
    // Equality without a tolerance is intended: the smallest influence of the placement on the
    // physics would show up here.
    EXPECT_EQ(unseen.position, shown.position);
    EXPECT_EQ(unseen.rotation, shown.rotation);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(unseen.rpm[i], shown.rpm[i]) << "wheel " << i;
        EXPECT_EQ(unseen.spin[i], shown.spin[i]) << "wheel " << i << ": the spin goes on unseen";
        EXPECT_EQ(unseen.model[i], shown.model[i]) << "wheel " << i << " placed once shown";
        EXPECT_EQ(unseen.modelTurn[i], shown.modelTurn[i]) << "wheel " << i;
    }
}

// Between steps the placement may reuse its last ray; ground that appears,
// moves or goes away under a still wheel must still be seen at once.
TEST(WheelModel, StillWheelSeesGroundChangeWithoutAStep) {
    CarRig rig;
    rig.engine.showHeadless = true;  // the models are placed only while something looks
    rig.spawn();
    rig.run(0.5f);
    VHX_WheelCollider& w = rig.wheel(2);
    Transform& model = w.wheelModel->transform();
    const float radius = w.wheelCollider().radius;
    // The alignment is called by hand from here on and no frame is run, so a change of height can
    // only come from the ground and not from the suspension settling.
    w.WheelAlign();
    const float onFloor = model.position().y;
    ASSERT_NEAR(onFloor, radius, 0.03f);

    SceneObject& plate = rig.engine.createObject("Plate");
    const glm::vec3 under = w.transform().position();
    // The position is set before the collider is added. The plate's top lies at 0.04 plus half its
    // 0.02 thickness, so the model should rise by 0.05.
    plate.transform().localPosition = glm::vec3(under.x, 0.04f, under.z);
    auto& box = plate.addComponent<BoxCollider>();
    box.setSize({0.6f, 0.02f, 0.6f});
    w.WheelAlign();
    EXPECT_NEAR(model.position().y, onFloor + 0.05f, 1e-3f) << "a plate placed under the wheel";

    plate.transform().localPosition.y = 0.07f;
    // The height was written straight into the transform, so physics has to be told before a ray
    // can meet the plate at its new place. The top is now at 0.07 + 0.01 = 0.08.
    rig.engine.system<PhysicsWorld>().syncTransforms();
    w.WheelAlign();
    EXPECT_NEAR(model.position().y, onFloor + 0.08f, 1e-3f) << "the plate moved up";

    // Only the collider is switched off while its object stays, so the alignment must notice a
    // disabled collider as well.
    box.setEnabled(false);
    w.WheelAlign();
    EXPECT_NEAR(model.position().y, onFloor, 1e-3f) << "the plate gone";
}

TEST(WheelModel, MissingModelDisablesTheWheelWithOneMessage) {
    CarRig rig;
    LogCapture log(rig.engine.log());
    // The model is taken away in the spawn callback so that the wheel never starts with one.
    rig.spawn("AE86", glm::vec3(0.0f), [](VHX_CarControllerV3& car) { car.FrontLeftWheelTransform = nullptr; });
    rig.run(1.0f);
    EXPECT_FALSE(rig.wheel(0).enabled());
    // Counted after a full second of frames: a disabled wheel must not repeat its message each
    // frame.
    EXPECT_EQ(log.count("FL wheel of the AE86 is missing wheel model. This wheel is disabled"), 1);
    EXPECT_TRUE(rig.wheel(1).enabled());
}

}  // namespace
}  // namespace cs::testing
