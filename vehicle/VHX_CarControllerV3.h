#pragma once
// The vehicle controller: one component on the root of every car, on the
// tracks and in the showroom. It owns the car's body, its four wheels and all
// driving state: driver inputs, engine speed, per-gear torque curves, clutch,
// gearbox, rev limiter, engine start and stop, torque delivery with the
// traction limiter, turbo, nitrous, brakes with anti-lock, steering with
// counter-steering, flip recovery and the tuning load from the store.
//
// The work of every frame (update) and every physics step (fixedUpdate) is one
// function each that calls the stages by name in the game's order; the stages
// live in VHX_CarControllerV3_Engine.cpp (engine, clutch, gearbox),
// VHX_CarControllerV3_Torque.cpp (wheels: torque, brakes, steering, turbo,
// nitrous, flip recovery), VHX_CarControllerV3_Tuning.cpp (tuning load),
// VHX_CarControllerV3_Drift.cpp (drift scoring, wall taps, payouts) and
// VHX_CarControllerV3_Helpers.cpp (stability helpers, anti-roll bars).

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"
#include "engine/math/AnimationCurve.h"
#include "vehicle/VHX_Settings.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cs {

class RigidBody;
class SceneObject;
class VHX_Camera;
class VHX_WheelCollider;

// Test-only access to the controller's private stages (tests/vehicle).
template <typename Tag>
struct VHX_CarControllerV3_TestAccess;

class VHX_CarControllerV3 : public Component {
public:
    enum class WheelType : int32_t { FWD = 0, RWD = 1, AWD = 2, BIASED = 3 };
    enum class IndicatorsOn : int32_t { Off = 0, Right = 1, Left = 2, All = 3 };

    // Body and identity ------------------------------------------------------
    Ref<RigidBody> rigid;          // found at start-up
    bool sleepingRigid = false;    // the car is at rest; wheels skip their model alignment
    bool AIController = false;     // the car carries a computer driver
    std::string carName;           // car code of the store's per-car keys (template)
    float massOfCar = 1500.0f;     // kg, before the weight upgrade (template)
    float dragArea = 0.6f;         // m², drag coefficient times frontal area (template)
    Ref<SceneObject> COM;          // its position is the body's centre of mass every step (template)
    bool canControl = true;        // false switches off all driving work
    Ref<VHX_Camera> carCamera;     // the scene's chase camera

    // Base values (template) and the values the tuning load derives ----------
    float menu_maxTorque = 200.0f;
    float menu_brakeTorque = 2500.0f;
    float menu_maxEngineRPM = 7000.0f;
    float minEngineRPM = 1000.0f;          // idle
    float brakeFR = 0.7f;                  // share of the foot brake on the front axle
    float menu_maxSpeed = 220.0f;          // km/h
    float menu_gearShiftingDelay = 0.35f;  // s
    bool useTurbo = false;
    float turboPSI = 0.0f;                 // turbo pressure target
    float engineTorque = 0.0f;
    float maxEngineRPM = 0.0f;
    float brakeTorque = 0.0f;              // full foot brake
    float maxSpeed = 0.0f;                 // km/h; no drive torque above it
    float gearShiftingDelay = 0.0f;        // s

    // Wheels and drivetrain layout ------------------------------------------
    Ref<SceneObject> FrontLeftWheelTransform, FrontRightWheelTransform, RearLeftWheelTransform, RearRightWheelTransform;
    Ref<VHX_WheelCollider> FrontLeftWheelCollider, FrontRightWheelCollider, RearLeftWheelCollider,
        RearRightWheelCollider;
    std::vector<Ref<VHX_WheelCollider>> allWheelColliders;  // every wheel under the car, found at start-up
    std::vector<Ref<SceneObject>> ExtraRearWheelsTransform;
    std::vector<Ref<VHX_WheelCollider>> ExtraRearWheelsCollider;
    bool applyEngineTorqueToExtraRearWheelColliders = true;
    Ref<SceneObject> SteeringWheel;                 // cockpit steering wheel model
    WheelType _wheelTypeChoise = WheelType::RWD;    // driven axle(s)
    float biasedWheelTorque = 100.0f;               // percent of the torque on the rear axle for BIASED

    // Engine and gearbox state ------------------------------------------------
    bool engineRunning = false;
    bool engineStarting = false;
    float fuelInput = 0.0f;                // 1 while the engine runs
    bool semiAutomaticGear = false;        // automatic up and down shifts, manual reverse (template)
    bool canGoReverseNow = false;
    bool firstBlow = true;                 // the turbo blow-off may sound
    std::vector<AnimationCurve> engineTorqueCurve;  // per gear: torque factor over wheel speed
    std::vector<float> gearSpeed;          // per gear: the speed at which it is fully used
    float engineInertia = 1.0f;            // engine speed change per step, in hundreds of rpm
    bool useRevLimiter = true;
    bool useExhaustFlame = true;
    float engineRPM = 0.0f;                // smoothed
    float rawEngineRPM = 0.0f;
    float idleInput = 0.0f;
    bool cutGas = false;                   // throttle cut by the rev limiter
    int currentGear = 0;                   // 0 = first; also 0 in reverse
    int totalGears = 6;
    bool changingGear = false;
    int direction = 1;                     // 1 forward, -1 reverse
    bool autoGenerateGearCurves = true;
    bool autoGenerateTargetSpeedsForChangingGear = true;
    float defMaxSpeed = 0.0f;              // the maxSpeed the curves were built for

    // Driver inputs (keyboard reader or on-screen controls) -------------------
    float gasInput = 0.0f;        // 0..1 (keyboard: -1..1)
    float brakeInput = 0.0f;      // 0..1
    float steerInput = 0.0f;      // -1 left .. 1 right
    float clutchInput = 0.0f;     // 0 engaged .. 1 open (computed)
    float handbrakeInput = 0.0f;  // 0..1
    float boostInput = 1.0f;      // nitrous multiplier: 1, or 2.5 while the boost key is held
    // Steering from the keys, which are all or nothing: the keys' share of
    // steerInput ramps toward the held side (quicker at low speed) and back
    // to the centre quicker still; in a slide the centre it rests on is the
    // counter-steer that lines the front wheels up with the travel, so a
    // player who lets go of the keys holds the slide and taps to steer it.
    float keySteer = 0.0f;

    // Motion and steering -----------------------------------------------------
    float speed = 0.0f;                        // km/h
    float resetTime = 0.0f;                    // s spent lying on the side
    float steerAngle = 40.0f;                  // degrees, current lock
    float highspeedsteerAngle = 15.0f;         // degrees, lock at and above highspeedsteerAngleAtspeed
    float highspeedsteerAngleAtspeed = 100.0f; // km/h
    float orgSteerAngle = 0.0f;                // low-speed lock, copied from steerAngle at start-up
    float caliperRotationAngle = 0.0f;         // the steer angle last given to the front wheels
    bool applyCounterSteering = true;

    // Turbo and nitrous -------------------------------------------------------
    float turboBoost = 0.0f;
    bool useNOS = false;             // template
    float NoS = 100.0f;              // nitrous left, 0..100
    float NoSConsumption = 25.0f;    // per second
    float NoSRegenerateTime = 10.0f; // s since the nitrous was last used

    // Lights (read by the light components) -----------------------------------
    bool lowBeamHeadLightsOn = false;
    bool highBeamHeadLightsOn = false;
    IndicatorsOn indicatorsOn = IndicatorsOn::Off;
    float indicatorTimer = 0.0f;

    // Stability helpers ---------------------------------------------------------
    float helperQ = 1.0f;
    float antiRollFrontHorizontal = 5000.0f;
    float antiRollRearHorizontal = 5000.0f;
    float antiRollVertical = 5000.0f;
    float downForce = 25.0f;
    bool ABS = true, TCS = true, ESP = true, steeringHelper = true, tractionHelper = true;
    bool straightLineTraction = true;  // drive held at the tyre's grip peak while going straight (ApplyMotorTorque)
    float ABSThreshold = 0.35f;
    float TCSThreshold = 0.25f;
    float TCSStrength = 1.0f;
    float ESPThreshold = 0.25f;
    float ESPStrength = 0.5f;
    float steerHelperLinearVelStrength = 0.1f;
    float steerHelperAngularVelStrength = 0.1f;
    float tractionHelperStrength = 0.1f;
    bool ABSAct = false, TCSAct = false, ESPAct = false, overSteering = false, underSteering = false;
    Ref<SceneObject> velocityDirection, steeringDirection;
    float velocityAngle = 0.0f;  // degrees
    float angle = 0.0f;          // radians
    float angularVelo = 0.0f;    // rad/s
    float frontSlip = 0.0f, rearSlip = 0.0f;
    float oldRotation = 0.0f;    // degrees

    // Drift scoring -------------------------------------------------------------
    float driftAngle = 0.0f;     // the rear-right wheel's sideways slip × 0.75 while drifting
    bool driftingNow = false;
    float DriftPoints = 0.0f;
    int continueDriftTime = 0;
    int changeTimer = 60;
    float prevDriftAngle = 0.0f;
    int comboCount = 1;
    float pointsToNextCombo = 50.0f;
    std::string ComboText;
    int driftCounter = 0;
    bool collided = true;
    bool walltapping = false;
    float walltappingTime = 0.0f;
    int walltapQ = 1;
    int MULT = 1;
    float TotalPoints = 0.0f;
    float minimumCollisionForce = 3.0f;  // m/s
    float maximumTapForce = 10.0f;       // m/s

    // Tuning (from the store) ---------------------------------------------------
    float frontCamber = 0.0f, rearCamber = 0.0f;  // degrees
    float frontOffset = 0.0f, rearOffset = 0.0f;  // metres, positive widens the track

    // Damage and chassis lean are effects of their own; only their switches live here.
    bool useDamage = true;
    Ref<SceneObject> chassis;

    // Effective inputs ------------------------------------------------------------
    // Throttle after engine state, gear change and rev limiter; in automatic
    // reverse the brake pedal drives.
    float _gasInput() const;
    // Brake; in automatic reverse the throttle pedal brakes.
    float _brakeInput() const;
    // The nitrous multiplier while nitrous can be used, else 1.
    float _boostInput() const;

    // The shared settings and their gear-change clips.
    std::shared_ptr<VHX_Settings> VHXSettings() const;
    // The shared settings and ground materials, taken once when the car wakes
    // (or when its first wheel does): the one check of them. When they are
    // missing the car says so once, in the log, and it and its wheels stay
    // disabled; false then.
    bool takeSharedAssets();
    // What takeSharedAssets took (empty pointers before, or when missing).
    const VehicleAssets& sharedAssets() const { return assets_; }
    const std::vector<std::string>& gearShiftingClips() const;

    // Engine and gearbox ------------------------------------------------------------
    // Stops a running engine or starts a stopped one.
    void KillOrStartEngine();
    // Cranks for 1 s, then runs; the start is over 1 s later.
    Coroutine StartEngine();
    // On-screen shift buttons of the manual gearbox.
    void GearUp();
    void GearDown();
    // A gear change: torque is cut for gearShiftingDelay, then the gear (-1 = reverse) is in.
    Coroutine ChangingGear(int gear);
    // Builds the per-gear torque curves and gear speeds for maxSpeed (once per value).
    void TorqueCurve();
    // Loads upgrades and tuning of carName from the store.
    void TuningStageLoad();

    // Physics-step stages, in the step's order of use ---------------------------------
    // Engine speed, steering lock, resting flag, reverse permission, then the torque split.
    void Engine();
    // Passes torque to the driven wheels by drive type.
    void TorqueSplit();
    void AirDrag();
    // The engine's power at the wheels (W) with the turbo's and nitrous' factor, and its limit on the motor torques.
    float EnginePower(float turbo) const;
    void PowerLimit(float turbo);
    bool goingStraight() const;
    static constexpr float kTractionGain = 1.0f;   // torque cap change per peak slip past the peak
    static constexpr float kTractionFloor = 0.25f; // the cap never falls below this share of the peak's torque
    static constexpr float kPowerShare = 0.7f;  // of torque × limit speed: the power peak's share, less the drivetrain's loss
    // The share of the load transfer m a h / L a tyre's forward force makes
    // (WheelPhysics::forwardLoadTransfer): all of it while the wheel drives
    // or rolls, so a launch loads the driven rear tyres; a quarter while it
    // brakes. With all of it the 70 % brake balance met the front axle's
    // share of the load at 1 g, so every car's stock brakes already stopped
    // it at the tyres' limit with the first brake stage, and no brake stage
    // could be better while a stock stop stays short of a locked-wheel one.
    static constexpr float kDrivingLoadTransfer = 1.0f;
    static constexpr float kBrakingLoadTransfer = 0.25f;
    // Traction limiter, speed and engine test, gear curve: one wheel's motor torque.
    void ApplyMotorTorque(VHX_WheelCollider& wheel, float torque);
    // True when no drive torque may flow: above maxSpeed or with the engine off.
    bool OverTorque() const;
    void Braking();
    // Anti-lock check, then one wheel's brake torque.
    void ApplyBrakeTorque(VHX_WheelCollider& wheel, float torque);
    void NOS();
    // One front wheel's steer angle, with counter-steering above first gear.
    void ApplySteering(VHX_WheelCollider& wheel);

    // Frame stages ------------------------------------------------------------------
    void Turbo();
    // Sets a car lying on its side upright after 3 s.
    void ResetCar();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void fixedUpdate() override;
    // A hard hit banks the open drift chain (its sound, damage and camera
    // parts belong to those effects).
    void onCollisionEnter(const Collision& collision) override;
    // Every trigger volume the car enters is a wall-tap zone; leaving any one
    // of them ends the wall tap.
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

private:
    bool automaticGear(const VHX_Settings& settings) const;
    void requestGear(int gear);
    void KeyboardInput(const VHX_Settings& settings);
    // steerInput from the keys' side (-1, 0, 1) over dt seconds (keySteer).
    float KeyboardSteering(float keys, float dt);
    // The steering input, beyond what ApplySteering adds itself, that points
    // the front wheels along the travel in a slide; 0 when not sliding.
    float CounterSteerHelp() const;
    void GearBox(const VHX_Settings& settings);
    // The automatic box's up and down shifts (settings' useAutomaticGear).
    void AutomaticShift();
    // An automatic shift waits this long after the last change ended (s),
    // so a slide's wheel speed cannot shift it back and forth.
    static constexpr double kMinTimeInGear = 1.0;
    void Clutch();
    void RevLimiter();
    void ApplyBehaviorPreset(const VHX_Settings& settings);
    // The rolling speed of the driven wheels (wheelRPMToSpeed), which the
    // engine follows with the clutch engaged.
    float DrivenWheelSpeed() const;

    // Drift scoring ------------------------------------------------------------
    // The chain step: points, combo and wall tap while drifting, the grace
    // countdown and the payout when not.
    void DriftFunc();
    // The slip sample of the rear-right wheel.
    void DriftVariables();
    // The sample itself, from a given sideways slip.
    void DriftSample(float sidewaysSlip);
    // Entering (true) or leaving (false) a wall-tap zone.
    void DriftWallTap(bool inZone);
    // Pays the open chain (a hard hit) and ends any wall-tap multiplier.
    void DriftCollision();
    // Ends the chain and pays its rounded points into the player's money.
    void DriftPayout();
    // Hands this car to the scene's dashboard, if there is one.
    void RegisterWithDashboard();

    // Stability helpers --------------------------------------------------------
    void helperQUpdate();
    void AntiRollBars();
    // Travel of one wheel for the anti-roll bars: 0 with the contact one radius
    // below the mount, 1 at full extension; 1 in the air (grounded false).
    static float AntiRollTravel(VHX_WheelCollider& wheel, bool& grounded);
    // Anti-roll force along each wheel's up axis (FL, FR, RL, RR), positive
    // lifting the body there; 0 for a wheel without contact.
    void AntiRollForces(const float travel[4], const bool grounded[4], float force[4]) const;
    void SteerHelper();
    // The two empty children whose yaw the steering helper keeps.
    void CreateHelperDirections();
    void TractionHelper();
    void ESPCheck(const glm::vec3& angularVelocity, VHX_WheelCollider& frontLeft);
    // The stability check from frontSlip and rearSlip: flags and front brakes.
    void ESPBrake();
    // Registration with the on-screen controls and the dashboard: the
    // controls part is filled by the driver controls work.
    void RegisterWithControls(const VHX_Settings& settings);
    // Leaves a chase camera parented to the car in the scene: filled by the chase camera work.
    void DetachChaseCamera();

    glm::vec3 appliedCenterOfMass_{0.0f};
    bool centerOfMassApplied_ = false;
    double gearEngagedAt_ = -1.0e9;  // game time the last gear change ended
    VehicleAssets assets_;
    bool assetsMissing_ = false;  // the one message was logged

    // Tests drive the private stages with chosen values through this; each
    // test file specialises it for a tag of its own.
    template <typename Tag>
    friend struct VHX_CarControllerV3_TestAccess;
};

}  // namespace cs
