// Engine speed, clutch, gearbox and gear changes, the per-gear torque curves,
// the rev limiter, and engine start and stop.

#include "vehicle/VHX_CarControllerV3.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/RigidBody.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

// Euler angles in degrees, applied z, then x, then y (the engine's order).
glm::quat eulerRotation(float x, float y, float z) {
    return glm::angleAxis(glm::radians(y), glm::vec3(0.0f, 1.0f, 0.0f)) *
           glm::angleAxis(glm::radians(x), glm::vec3(1.0f, 0.0f, 0.0f)) *
           glm::angleAxis(glm::radians(z), glm::vec3(0.0f, 0.0f, 1.0f));
}

// Adds a key with smooth tangents from its neighbours at the moment it is
// added, as AnimationCurve::addKey(time, value) means to. The key's index is
// found by search: the index addKey returns is not reliable when the key
// array grows.
void addSmoothKey(AnimationCurve& curve, float time, float value) {
    curve.addKey(Keyframe{time, value, 0.0f, 0.0f});
    for (int i = curve.length() - 1; i >= 0; --i) {
        if (curve.key(i).time == time && curve.key(i).value == value) {
            curve.smoothTangents(i);
            return;
        }
    }
}

}  // namespace

// Engine (physics step) --------------------------------------------------------------

void VHX_CarControllerV3::Engine() {
    const float dt = engine().time().fixedDeltaTime;
    const VHX_Settings& settings = *sharedAssets().settings;
    const glm::vec3 velocity = rigid->velocity();

    // 1. Body speed in km/h.
    speed = glm::length(velocity) * 3.6f;

    // 2. The lock falls from the low-speed lock at rest to the high-speed lock
    // at highspeedsteerAngleAtspeed and stays there.
    steerAngle = lerp(orgSteerAngle, highspeedsteerAngle, speed / highspeedsteerAngleAtspeed);

    // 3. The cockpit wheel turns six times the front wheels' angle.
    if (SteeringWheel) {
        SteeringWheel->transform().setRotation(transform().rotation() *
                                               eulerRotation(20.0f, 0.0f, -6.0f * FrontLeftWheelCollider->steerAngle));
    }

    // 4. At rest: no motion, no steering, no throttle.
    sleepingRigid = glm::length(velocity) < 0.01f && std::fabs(steerInput) < 0.01f && std::fabs(_gasInput()) < 0.01f &&
                    glm::length(rigid->angularVelocity()) < 0.01f;

    // 5. With the clutch engaged the engine follows the driven wheels: the
    // share of the current gear's speed they turn at. An all-wheel-drive car's
    // engine turns with all four (following only the rear pair, it revved into
    // the limiter whenever the rear tyres spun while the front ones gripped).
    const float drivenWheelSpeed = DrivenWheelSpeed();
    const float currentGearSpeed = gearSpeed.at(static_cast<std::size_t>(currentGear));
    // A gear speed of 0 (a car without top speed) would make 0 / 0; it drives no engine speed.
    const float wheelShare =
        currentGearSpeed != 0.0f ? drivenWheelSpeed * static_cast<float>(direction) / currentGearSpeed : 0.0f;
    // The engine reads its limit with the wheels at the gear's full speed
    // (it read 110 % there, so the limiter cut at 95 % of every gear's speed
    // and a car could not reach the top speed its gearing gives); over-revved
    // wheels take it up to 110 %.
    const float w = std::clamp((1.0f - clutchInput) * wheelShare, 0.0f, 1.1f);

    // 6. With the clutch open it follows the throttle, up to 110 %.
    const float revved = 1.1f * clamp01(_gasInput() * clutchInput + idleInput);
    float target = maxEngineRPM * std::min(1.1f, w + revved);
    // In the top gear, where no upshift takes the engine away from its limit,
    // a moving car's throttle revs the engine on a closing clutch only up to
    // the limit; the wheels may still drive it past. Revving freely to 110 %
    // took it back into the limiter each time the clutch was let in after a
    // cut, so a car with the power to reach the limit (a turbo stage) lost
    // drive for seconds and ended slower at the top than without it.
    if (speed > 10.0f && currentGear == totalGears - 1) {
        const float wheelDriven = maxEngineRPM * std::min(1.1f, w + 1.1f * clamp01(idleInput));
        target = std::max(wheelDriven, std::min(target, maxEngineRPM));
    }

    // 7. The engine's inertia limits the change per step; a stopped engine reads 0.
    float r = moveTowards(rawEngineRPM, target, engineInertia * 100.0f);
    r = std::clamp(r, 0.0f, std::max(0.0f, maxEngineRPM * 1.1f));
    rawEngineRPM = r * fuelInput;

    // 8. The displayed speed follows faster at high engine speed.
    const float k = lerp(5.0f * dt, 50.0f * dt, rawEngineRPM / maxEngineRPM);
    engineRPM = lerp(engineRPM, rawEngineRPM, k);

    // 9. Reverse permission.
    if (settings.autoReverse) {
        canGoReverseNow = true;
    } else if (_brakeInput() < 0.1f && speed < 5.0f) {
        canGoReverseNow = true;
    } else if (_brakeInput() > 0.0f && transform().inverseTransformDirection(velocity).z > 1.0f) {
        canGoReverseNow = false;
    }

    // 10. The engine's torque to the driven wheels.
    TorqueSplit();
}

float VHX_CarControllerV3::DrivenWheelSpeed() const {
    const float rear = (RearLeftWheelCollider->wheelRPMToSpeed + RearRightWheelCollider->wheelRPMToSpeed) * 0.5f;
    const float front = (FrontLeftWheelCollider->wheelRPMToSpeed + FrontRightWheelCollider->wheelRPMToSpeed) * 0.5f;
    switch (_wheelTypeChoise) {
        case WheelType::FWD: return front;
        case WheelType::AWD: return (front + rear) * 0.5f;
        case WheelType::BIASED: return lerp(front, rear, biasedWheelTorque / 100.0f);
        case WheelType::RWD: break;
    }
    return rear;
}

// Clutch (frame update) --------------------------------------------------------------------

void VHX_CarControllerV3::Clutch() {
    const float dt = engine().time().deltaTime;

    // Full idle throttle at standstill, none at or above idle speed.
    idleInput = engineRunning ? lerp(1.0f, 0.0f, engineRPM / minEngineRPM) : 0.0f;

    if (speed > 10.0f) {
        if (cutGas) {
            clutchInput = 1.0f;
        } else {
            clutchInput = lerp(clutchInput, changingGear ? 1.0f : 0.0f, dt * 10.0f);
        }
    } else {
        if (cutGas) {
            clutchInput = 1.0f;
        } else {
            // At rest with no throttle the clutch opens fully; full throttle
            // closes it to 0.2 at rest and fully by a driven wheel speed of 10.
            const float v = DrivenWheelSpeed();
            const float target = lerp(1.0f, lerp(0.2f, 0.0f, v / 10.0f), std::fabs(_gasInput()));
            clutchInput = lerp(clutchInput, target, dt * 50.0f);
        }
    }

    if (cutGas || handbrakeInput >= 0.1f) clutchInput = 1.0f;
    clutchInput = clamp01(clutchInput);
}

// Gearbox (frame update) -------------------------------------------------------------------

void VHX_CarControllerV3::requestGear(int gear) { startCoroutine(ChangingGear(gear)); }

void VHX_CarControllerV3::GearBox(const VHX_Settings& settings) {
    const bool automatic = automaticGear(settings);
    const float vz = transform().inverseTransformDirection(rigid->velocity()).z;

    // Automatic reverse: hold the brake at rest to reverse, let it go to drive forward.
    if (!AIController) {
        if (brakeInput > 0.9f && vz < 1.0f && canGoReverseNow && automatic && !changingGear && direction != -1) {
            requestGear(-1);
        } else if (brakeInput < 0.1f && vz > -1.0f && direction == -1 && !changingGear && automatic) {
            requestGear(0);
        }
    }

    if (settings.useAutomaticGear) AutomaticShift();
    // The reversing sound belongs to the vehicle sound effects.
}

void VHX_CarControllerV3::AutomaticShift() {
    if (changingGear || engine().time().time - gearEngagedAt_ < kMinTimeInGear) return;
    // Up at 0.85 of the gear's speed: going straight by the body's speed
    // (the engine turns with it there, and wheels spinning at a standing
    // start must not take the box up), in a slide by the engine's, which
    // turns with the spinning driven wheels, once the body moves at 0.75 of
    // the gear's speed, the next gear's down shift line, or more. By body
    // speed alone the box stayed in first in a slide and the engine sat on
    // its limiter; by the wheels alone it hunted, and an up shift below the
    // next gear's down shift line would be undone at once. The handbrake
    // opens the clutch: the engine does not follow the wheels then.
    const float wheels = DrivenWheelSpeed();
    if (currentGear < totalGears - 1 && handbrakeInput < 0.1f && FrontLeftWheelCollider->rpm > 0.0f &&
        !(semiAutomaticGear && direction == -1)) {
        const float up = gearSpeed.at(static_cast<std::size_t>(currentGear));
        const bool bySpeed = speed >= up * 0.85f;
        const bool byEngine = driftingNow && wheels >= up * 0.85f && speed >= up * 0.75f;
        if (bySpeed || byEngine) {
            requestGear(currentGear + 1);
            return;
        }
    }
    // Down once both the body and the driven wheels are below 0.75 of the
    // lower gear's speed, and not while the car slides or the handbrake is
    // on: wheels spinning faster than the body, a locked rear or a slide
    // taken for slowing down dropped the box a gear mid-drift.
    const float below = currentGear >= 1 ? gearSpeed.at(static_cast<std::size_t>(currentGear - 1)) * 0.75f : 0.0f;
    if (currentGear >= 1 && direction != -1 && handbrakeInput < 0.1f && !driftingNow && speed < below &&
        wheels < below) {
        requestGear(currentGear - 1);
    }
}

void VHX_CarControllerV3::GearUp() {
    if (currentGear < totalGears - 1 && !changingGear) {
        if (direction == -1) {
            // Leaving reverse for first gear.
            direction = 1;
            requestGear(currentGear);
        } else {
            requestGear(currentGear + 1);
        }
    }
}

void VHX_CarControllerV3::GearDown() {
    if (currentGear >= 0 && !changingGear) requestGear(currentGear - 1);
}

Coroutine VHX_CarControllerV3::ChangingGear(int gear) {
    changingGear = true;
    firstBlow = true;
    // The gear-change clip is played by the vehicle sound effects.
    co_await WaitForSeconds{gearShiftingDelay};
    if (gear == -1) {
        currentGear = 0;
        direction = -1;
    } else {
        currentGear = gear;
        direction = 1;
    }
    changingGear = false;
    gearEngagedAt_ = engine().time().time;
}

// Torque curves --------------------------------------------------------------------------------

void VHX_CarControllerV3::TorqueCurve() {
    if (defMaxSpeed == maxSpeed) return;

    if (totalGears <= 0) {
        engine().log().error("You are trying to set your vehicle gear to 0 or below! Why you trying to do this???");
        totalGears = 1;
        // Go on and build the one gear, so the car has a curve and a gear
        // speed to drive with rather than none until its next enable.
    }

    const int n = totalGears;
    const float nf = static_cast<float>(n);
    engineTorqueCurve.assign(static_cast<std::size_t>(n), AnimationCurve{Keyframe{0.0f, 1.0f, 0.0f, 0.0f}});
    currentGear = 0;
    if (autoGenerateTargetSpeedsForChangingGear) gearSpeed.assign(static_cast<std::size_t>(n), 0.0f);

    for (int i = 0; i < n; ++i) {
        const auto gi = static_cast<std::size_t>(i);
        const float fi = static_cast<float>(i);
        AnimationCurve& curve = engineTorqueCurve[gi];
        if (autoGenerateTargetSpeedsForChangingGear) gearSpeed[gi] = maxSpeed * (fi + 1.0f) / nf;
        const float top = gearSpeed.at(gi);
        // Each added key takes smooth tangents from its neighbours as it is
        // added, so a key added last is flat: first gear holds 1 up to a third
        // of its speed and eases to 0 at its speed.
        if (i == 0) {
            curve.moveKey(0, Keyframe{0.0f, 1.0f, 0.0f, 0.0f});
            addSmoothKey(curve, top / 3.0f, 1.0f);
            addSmoothKey(curve, top, 0.0f);
        } else {
            // Higher gears pull less from low speed, peak at the previous
            // gear's top, fade to 0.1 at their own and turn negative beyond,
            // so an over-revved gear brakes its wheels.
            curve.moveKey(0, Keyframe{0.0f, lerp(0.25f, 0.0f, (fi + 1.0f) / nf), 0.0f, 0.0f});
            addSmoothKey(curve, maxSpeed * fi / nf, lerp(1.0f, 0.25f, fi / nf));
            addSmoothKey(curve, top, 0.1f);
            addSmoothKey(curve, 2.0f * top, -3.0f);
        }
        defMaxSpeed = maxSpeed;
    }
}

// Rev limiter (physics step) ----------------------------------------------------------------

void VHX_CarControllerV3::RevLimiter() {
    // Cut at 5 % over the limit, back once below it; in between the flag holds.
    if (useRevLimiter && engineRPM >= maxEngineRPM * 1.05f) {
        cutGas = true;
    } else if (engineRPM < maxEngineRPM) {
        cutGas = false;
    }
}

// Engine start and stop ----------------------------------------------------------------------

void VHX_CarControllerV3::KillOrStartEngine() {
    if (engineRunning && !engineStarting) {
        engineRunning = false;
        fuelInput = 0.0f;
    } else if (canControl && !engineStarting) {
        startCoroutine(StartEngine());
    }
}

Coroutine VHX_CarControllerV3::StartEngine() {
    engineRunning = false;
    engineStarting = true;
    // The starter sound is played by the vehicle sound effects.
    co_await WaitForSeconds{1.0f};
    engineRunning = true;
    fuelInput = 1.0f;
    co_await WaitForSeconds{1.0f};
    engineStarting = false;
}

}  // namespace cs
