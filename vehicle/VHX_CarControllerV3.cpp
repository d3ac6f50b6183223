// The controller's life cycle, the order of the frame and physics-step work,
// the keyboard reader, the effective inputs and the behaviour presets.

#include "vehicle/VHX_CarControllerV3.h"

#include "vehicle/VHX_Camera.h"
#include "vehicle/VHX_MobileControls.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/RigidBody.h"
#include "engine/prefs/Preferences.h"
#include "vehicle/SpeedController.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

const char* const kGarageScene = "Garage_scene";

// Keyboard steering: units of steerInput per second toward the held key, at
// rest and from kKeyFullSpeedKmh on, and back toward the centre.
constexpr float kKeyRampLow = 5.0f, kKeyRampHigh = 2.0f, kKeyFullSpeedKmh = 100.0f;
constexpr float kKeyReturn = 10.0f;
// The share of the body slip the front wheels turn toward the travel when
// the keys are let go in a slide (a third: enough to catch the slide, not so
// much that it straightens), and the slip (degrees) and speed (km/h) over
// which that help fades in.
constexpr float kCounterSteerShare = 0.3f;
constexpr float kHelpSlipFrom = 4.0f, kHelpSlipFull = 10.0f;
constexpr float kHelpSpeedFrom = 10.0f, kHelpSpeedFull = 20.0f;

}  // namespace

// Effective inputs -------------------------------------------------------------

bool VHX_CarControllerV3::automaticGear(const VHX_Settings& settings) const {
    return settings.useAutomaticGear && !semiAutomaticGear;
}

float VHX_CarControllerV3::_gasInput() const {
    if (fuelInput <= 0.25f || changingGear || cutGas) return 0.0f;
    const VHX_Settings* settings = assets_.settings.get();
    if (direction == -1 && settings && automaticGear(*settings)) return clamp01(brakeInput);
    return clamp01(gasInput);
}

float VHX_CarControllerV3::_brakeInput() const {
    const VHX_Settings* settings = assets_.settings.get();
    if (!settings || !automaticGear(*settings)) return clamp01(brakeInput);
    if (cutGas) return 0.0f;
    return direction == 1 ? clamp01(brakeInput) : clamp01(gasInput);
}

float VHX_CarControllerV3::_boostInput() const {
    if (useNOS && NoS > 5.0f && _gasInput() >= 0.5f) return boostInput;
    return 1.0f;
}

std::shared_ptr<VHX_Settings> VHX_CarControllerV3::VHXSettings() const { return assets_.settings; }

bool VHX_CarControllerV3::takeSharedAssets() {
    if (assets_.settings) return true;
    if (assetsMissing_) return false;
    try {
        assets_ = requireVehicleAssets();
        return true;
    } catch (const MissingResourceError& e) {
        assetsMissing_ = true;
        engine().log().error("The car '" + object().name + "' cannot drive: " + e.what());
        setEnabled(false);
        return false;
    }
}

const std::vector<std::string>& VHX_CarControllerV3::gearShiftingClips() const {
    static const std::vector<std::string> none;
    return assets_.settings ? assets_.settings->gearShiftingClips : none;
}

// Start-up -------------------------------------------------------------------------

void VHX_CarControllerV3::awake() {
    if (!takeSharedAssets()) return;
    const VHX_Settings& settings = *assets_.settings;

    // 1. The drift multiplier of this drive.
    MULT = engine().prefs().getInt("MULT", 0);
    comboCount = MULT;
    // Room for the longest combo text, so the physics step never allocates it.
    ComboText.reserve(32);

    // 2. Every car start sets the global physics step.
    if (settings.overrideFixedTimeStep) engine().time().fixedDeltaTime = settings.fixedTimeStep;

    // 3. No chain of this car is paid yet.
    TotalPoints = 0.0f;

    // 4. The body.
    rigid = object().getComponent<RigidBody>();
    if (!rigid) throw NullReferenceError("the car '" + object().name + "' has no RigidBody on its root");
    rigid->setMaxAngularVelocity(settings.maxAngularVelocity);
    // Air drag is a force of the physics step (AirDrag); the body has no linear drag of its own.
    rigid->setDrag(0.0f);
    rigid->setAngularDrag(0.25f);

    // 5. Sound sources belong to the vehicle sound effects.

    // 6. Wheels and their models.
    allWheelColliders.clear();
    for (VHX_WheelCollider* w : object().getComponentsInChildren<VHX_WheelCollider>()) allWheelColliders.emplace_back(w);
    FrontLeftWheelCollider->wheelModel = FrontLeftWheelTransform;
    FrontRightWheelCollider->wheelModel = FrontRightWheelTransform;
    RearLeftWheelCollider->wheelModel = RearLeftWheelTransform;
    RearRightWheelCollider->wheelModel = RearRightWheelTransform;
    for (std::size_t i = 0; i < ExtraRearWheelsCollider.size(); ++i) {
        ExtraRearWheelsCollider[i]->wheelModel = ExtraRearWheelsTransform.at(i);
    }

    // 7. The reference of the wheel offsets.
    FrontLeftWheelCollider->startWheelPosition();
    FrontRightWheelCollider->startWheelPosition();
    RearLeftWheelCollider->startWheelPosition();
    RearRightWheelCollider->startWheelPosition();

    // 8. Upgrades and tuning, before the gear curves so maxSpeed decides the gear speeds.
    TuningStageLoad();

    // 9. The low-speed steering lock the speed schedule starts from.
    orgSteerAngle = steerAngle;

    // 10. Holder of the contact sparks.
    engine().createObject("All Contact Particles", &transform());
    // The steering helper's two direction objects, made here rather than in
    // its first physics step so the step never creates objects.
    CreateHelperDirections();

    // 11. Computer drivers set AIController themselves when they are added.

    // 12. The gear curves for the top speed the upgrades give.
    if (autoGenerateGearCurves) TorqueCurve();

    // 13. Damage data belongs to the damage effect.

    // 14. A car starts with its engine running, unless the settings say otherwise.
    if (settings.runEngineAtAwake || AIController) KillOrStartEngine();

    // 15. Chassis lean belongs to its own effect.

    // 16. The behaviour type's driving aids.
    ApplyBehaviorPreset(settings);

    // 17. The scene's chase camera, if any.
    carCamera = engine().findObjectOfType<VHX_Camera>();
}

void VHX_CarControllerV3::ApplyBehaviorPreset(const VHX_Settings& settings) {
    using B = VHX_Settings::BehaviorType;
    auto antiRollFloor = [this](float floor) {
        antiRollFrontHorizontal = std::max(antiRollFrontHorizontal, floor);
        antiRollRearHorizontal = std::max(antiRollRearHorizontal, floor);
    };
    switch (settings.behaviorType) {
        case B::Simulator:
            antiRollFloor(2500.0f);
            break;
        case B::Racing:
            steeringHelper = true;
            tractionHelper = true;
            steerHelperLinearVelStrength = clampRange(steerHelperLinearVelStrength, 0.25f, 1.0f);
            steerHelperAngularVelStrength = clampRange(steerHelperAngularVelStrength, 0.25f, 1.0f);
            tractionHelperStrength = clampRange(tractionHelperStrength, 0.25f, 1.0f);
            antiRollFloor(10000.0f);
            break;
        case B::SemiArcade:
            tractionHelper = true;
            ABS = false;
            TCS = false;
            ESP = false;
            steeringHelper = true;
            steerHelperLinearVelStrength = clampRange(steerHelperLinearVelStrength, 0.5f, 1.0f);
            steerHelperAngularVelStrength = 1.0f;
            tractionHelperStrength = clampRange(tractionHelperStrength, 0.25f, 1.0f);
            antiRollFloor(10000.0f);
            gearShiftingDelay = clampRange(gearShiftingDelay, 0.0f, 0.1f);
            break;
        case B::Drift:
            // The foot brake keeps its anti-lock: without it every stop slid on
            // locked wheels, so stronger brakes stopped no shorter. The
            // handbrake, which starts a slide, bypasses it as before.
            TCS = false;
            ESP = false;
            applyCounterSteering = true;
            break;
        case B::Fun:
            tractionHelper = true;
            ABS = false;
            TCS = false;
            ESP = false;
            steeringHelper = true;
            steerHelperLinearVelStrength = clampRange(steerHelperLinearVelStrength, 0.5f, 1.0f);
            steerHelperAngularVelStrength = 1.0f;
            highspeedsteerAngle = clampRange(highspeedsteerAngle, 30.0f, 50.0f);
            highspeedsteerAngleAtspeed = clampRange(highspeedsteerAngleAtspeed, 100.0f, maxSpeed);
            antiRollFloor(50000.0f);
            gearShiftingDelay = clampRange(gearShiftingDelay, 0.0f, 0.1f);
            break;
        case B::Custom:
            break;
    }
}

// Enable and disable -------------------------------------------------------------

void VHX_CarControllerV3::onEnable() {
    if (!assets_.settings) return;  // it woke without them, and said so
    if (autoGenerateGearCurves) TorqueCurve();
    if (!AIController && engine().scenes().activeSceneName() != kGarageScene) {
        RegisterWithControls(*assets_.settings);
    }
    // A gear change interrupted by disabling is abandoned.
    changingGear = false;
}

void VHX_CarControllerV3::onDisable() {
    if (canControl) DetachChaseCamera();
}

void VHX_CarControllerV3::RegisterWithControls(const VHX_Settings& settings) {
    if (settings.controllerType == VHX_Settings::ControllerType::Mobile) RefreshMobileControls(engine());
    RegisterWithDashboard();
}

void VHX_CarControllerV3::DetachChaseCamera() {
    // A camera sitting on the car (hood or wheel view) stays in the scene.
    if (!carCamera) return;
    Transform& rig = carCamera->transform();
    const CameraMode m = carCamera->cameraMode;
    if ((m == CameraMode::FPS || m == CameraMode::WHEEL) && rig.isChildOf(transform())) rig.setParent(nullptr, true);
}

// Frame ----------------------------------------------------------------------------

void VHX_CarControllerV3::update() {
    const VHX_Settings& settings = *assets_.settings;

    SpeedController::currentCarSpeed = speed;
    if (canControl) {
        if (!AIController) KeyboardInput(settings);
        GearBox(settings);
        Clutch();
        Turbo();
        // Engine, wind and brake sounds belong to the vehicle sound effects.
        ResetCar();
        helperQUpdate();
        indicatorTimer += engine().time().deltaTime;
        // Damage repair and effects belong to the damage effect.
    } else if (!AIController) {
        gasInput = 0.0f;
        brakeInput = 0.0f;
        handbrakeInput = 1.0f;
        boostInput = 1.0f;
    }
}

void VHX_CarControllerV3::KeyboardInput(const VHX_Settings& settings) {
    if (settings.controllerType != VHX_Settings::ControllerType::Keyboard) return;
    Input& in = engine().input();

    // One axis for both pedals: forward is throttle, back is brake.
    gasInput = in.getAxis(settings.verticalInput);
    brakeInput = clamp01(-gasInput);
    handbrakeInput = in.getKey(settings.handbrakeKB) ? 1.0f : 0.0f;
    // A stick (or a script's analogue value) steers as it stands; keys ramp.
    if (in.axisFedAnalogue(settings.horizontalInput)) {
        steerInput = in.getAxis(settings.horizontalInput);
        keySteer = steerInput;  // let go, the steering comes back from where the stick left it
    } else {
        steerInput = KeyboardSteering(in.getAxisKeys(settings.horizontalInput), engine().time().deltaTime);
    }
    boostInput = in.getKey(settings.boostKB) ? 2.5f : 1.0f;

    if (in.getKeyDown(settings.lowBeamHeadlightsKB)) lowBeamHeadLightsOn = !lowBeamHeadLightsOn;
    if (in.getKeyDown(settings.highBeamHeadlightsKB)) highBeamHeadLightsOn = true;
    if (in.getKeyUp(settings.highBeamHeadlightsKB)) highBeamHeadLightsOn = false;

    if (in.getKeyDown(settings.startEngineKB)) KillOrStartEngine();

    auto toggle = [this](IndicatorsOn which) {
        indicatorsOn = indicatorsOn == which ? IndicatorsOn::Off : which;
    };
    if (in.getKeyDown(settings.rightIndicatorKB)) toggle(IndicatorsOn::Right);
    if (in.getKeyDown(settings.leftIndicatorKB)) toggle(IndicatorsOn::Left);
    if (in.getKeyDown(settings.hazardIndicatorKB)) toggle(IndicatorsOn::All);

    if (!settings.useAutomaticGear) {
        if (currentGear < totalGears - 1 && !changingGear && in.getKeyDown(settings.shiftGearUp)) {
            requestGear(direction == -1 ? 0 : currentGear + 1);
        }
        // Not blocked by a change in progress; from first gear it asks for reverse.
        if (currentGear >= 0 && in.getKeyDown(settings.shiftGearDown)) requestGear(currentGear - 1);
    }
}

float VHX_CarControllerV3::KeyboardSteering(float keys, float dt) {
    const float out = lerp(kKeyRampLow, kKeyRampHigh, speed / kKeyFullSpeedKmh);
    // Toward the centre (let go, or the other key) at the return rate, away
    // from it at the speed's rate.
    const bool outward = keys != 0.0f && (keySteer == 0.0f || (keys > 0.0f) == (keySteer > 0.0f));
    keySteer = outward ? moveTowards(keySteer, keys, out * dt) : moveTowards(keySteer, 0.0f, kKeyReturn * dt);
    return clampRange(keySteer + CounterSteerHelp(), -1.0f, 1.0f);
}

float VHX_CarControllerV3::CounterSteerHelp() const {
    if (!rigid || steerAngle <= 0.0f) return 0.0f;
    const glm::vec3 v = transform().inverseTransformDirection(rigid->velocity());
    if (v.z <= 0.0f) return 0.0f;
    const float slip = glm::degrees(std::atan2(v.x, v.z));  // positive: moving toward the car's right
    const float fade = clamp01((std::fabs(slip) - kHelpSlipFrom) / (kHelpSlipFull - kHelpSlipFrom)) *
                       clamp01((speed - kHelpSpeedFrom) / (kHelpSpeedFull - kHelpSpeedFrom));
    if (fade <= 0.0f) return 0.0f;
    // ApplySteering already turns the wheels by the drift angle in second
    // gear and up; the help adds only what is missing, never against it.
    const float added = applyCounterSteering && currentGear != 0 ? driftAngle : 0.0f;
    const float wanted = std::clamp(kCounterSteerShare * slip / steerAngle, -1.0f, 1.0f);
    const float help = slip > 0.0f ? std::max(0.0f, wanted - added) : std::min(0.0f, wanted - added);
    return help * fade;
}

// Physics step ------------------------------------------------------------------------

void VHX_CarControllerV3::fixedUpdate() {
    const VHX_Settings& settings = *assets_.settings;

    DriftFunc();
    if (canControl) {
        Engine();
        Braking();
        DriftVariables();
        RevLimiter();
        NOS();
    }
    AntiRollBars();
    ApplySteering(*FrontLeftWheelCollider);
    ApplySteering(*FrontRightWheelCollider);
    if (steeringHelper) SteerHelper();
    if (tractionHelper) TractionHelper();
    if (ESP) ESPCheck(rigid->angularVelocity(), *FrontLeftWheelCollider);

    // The drift behaviour's yaw push: full steer and full throttle turn the
    // car toward the steered side at 1 rad/s², whatever its mass.
    if (settings.behaviorType == VHX_Settings::BehaviorType::Drift && RearLeftWheelCollider->isGrounded) {
        rigid->addRelativeTorque(glm::vec3(0.0f, steerInput * _gasInput(), 0.0f), ForceMode::Acceleration);
    }

    AirDrag();

    // The marker's position becomes the centre of mass (written again only when it moved).
    // A marker on the car itself gives its local position as it stands: the trip
    // through the world and back rounded it differently every step, so the body
    // was rebuilt every step for a centre that never moved.
    const Transform& marker = COM->transform();
    const glm::vec3 com = marker.parent() == &transform() ? marker.localPosition
                                                          : transform().inverseTransformPoint(marker.position());
    if (!centerOfMassApplied_ || com != appliedCenterOfMass_) {
        rigid->setCenterOfMass(com);
        appliedCenterOfMass_ = com;
        centerOfMassApplied_ = true;
    }
}

void VHX_CarControllerV3::AirDrag() {
    // F = -1/2 rho CdA |v| v: small at drifting speeds, what holds a car
    // below its top speed at the other end (a fixed linear drag took 0.14 g
    // off at 100 km/h and twice the air's share at the top).
    constexpr float kAirDensity = 1.2f;  // kg/m³
    const glm::vec3 v = rigid->velocity();
    rigid->addForce(-0.5f * kAirDensity * dragArea * glm::length(v) * v);
}

// Drift scoring lives in VHX_CarControllerV3_Drift.cpp, the stability
// helpers in VHX_CarControllerV3_Helpers.cpp.

}  // namespace cs
