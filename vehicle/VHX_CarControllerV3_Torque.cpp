// The wheel side of the controller: torque split and application with the
// traction limiter, turbo, nitrous, braking with anti-lock and brake balance,
// steering with counter-steering, and the recovery of a car on its side.

#include "vehicle/VHX_CarControllerV3.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

// The forward slip of the wheel's contact; 0 in the air.
float forwardSlipOf(VHX_WheelCollider& wheel) {
    WheelHit hit;
    wheel.wheelCollider().getGroundHit(hit);
    return hit.forwardSlip;
}

}  // namespace

// Torque split and application ---------------------------------------------------------

void VHX_CarControllerV3::TorqueSplit() {
    // A full-pressure turbo multiplies rear and all-wheel drive by 1 + turboPSI / 14.
    const float turbo = 1.0f + turboBoost / 14.0f;
    switch (_wheelTypeChoise) {
        case WheelType::FWD:
            // Front drive takes the rear-drive torque on the front axle, turbo included.
            ApplyMotorTorque(*FrontLeftWheelCollider, engineTorque * turbo);
            ApplyMotorTorque(*FrontRightWheelCollider, engineTorque * turbo);
            break;
        case WheelType::RWD:
            ApplyMotorTorque(*RearLeftWheelCollider, engineTorque * turbo);
            ApplyMotorTorque(*RearRightWheelCollider, engineTorque * turbo);
            break;
        case WheelType::AWD:
            ApplyMotorTorque(*FrontLeftWheelCollider, engineTorque * 0.5f * turbo);
            ApplyMotorTorque(*FrontRightWheelCollider, engineTorque * 0.5f * turbo);
            ApplyMotorTorque(*RearLeftWheelCollider, engineTorque * 0.5f * turbo);
            ApplyMotorTorque(*RearRightWheelCollider, engineTorque * 0.5f * turbo);
            break;
        case WheelType::BIASED:
            ApplyMotorTorque(*FrontLeftWheelCollider, engineTorque * (100.0f - biasedWheelTorque) / 100.0f);
            ApplyMotorTorque(*FrontRightWheelCollider, engineTorque * (100.0f - biasedWheelTorque) / 100.0f);
            ApplyMotorTorque(*RearLeftWheelCollider, engineTorque * biasedWheelTorque / 100.0f);
            ApplyMotorTorque(*RearRightWheelCollider, engineTorque * biasedWheelTorque / 100.0f);
            break;
    }
    if (!ExtraRearWheelsCollider.empty() && applyEngineTorqueToExtraRearWheelColliders) {
        const float share = engineTorque / static_cast<float>(ExtraRearWheelsCollider.size());
        for (Ref<VHX_WheelCollider>& extra : ExtraRearWheelsCollider) ApplyMotorTorque(*extra, share);
    }
    PowerLimit(turbo);
}

float VHX_CarControllerV3::EnginePower(float turbo) const {
    // engineTorque is the torque at a driven wheel in first gear, ten times
    // the engine's own; the engine gives its most power near its limit, and
    // the drivetrain loses some of it: P = T / 10 · turbo · ω_limit · share.
    const float limit = maxEngineRPM * 2.0f * 3.14159265f / 60.0f;
    return engineTorque / 10.0f * turbo * limit * kPowerShare;
}

void VHX_CarControllerV3::PowerLimit(float turbo) {
    // The wheels cannot take more power than the engine makes: with the
    // driven wheels turning at ω_i, the motor torques T_i together are held
    // to sum(T_i ω_i) <= P. Without it a gear's torque curve pulled as hard
    // at 250 km/h as at 50, and only the tyres set how fast a car gathered speed.
    const float power = EnginePower(turbo * _boostInput());
    float used = 0.0f;
    for (const Ref<VHX_WheelCollider>& w : allWheelColliders) {
        const WheelPhysics& p = w->wheelCollider();
        used += std::max(0.0f, p.motorTorque * p.angularVelocity());
    }
    if (used <= power || used <= 0.0f) return;
    const float share = power / used;
    for (const Ref<VHX_WheelCollider>& w : allWheelColliders) {
        WheelPhysics& p = w->wheelCollider();
        if (p.motorTorque * p.angularVelocity() > 0.0f) p.motorTorque *= share;
    }
}

bool VHX_CarControllerV3::goingStraight() const {
    // The wheel near the centre and the body moving along its nose (within
    // 8 degrees) at 2 m/s or more: slower, the forward slip is measured
    // against its 0.5 m/s floor and any turning wheel reads as spinning, so
    // a car pushing against a kerb or out of a ditch would be held to a
    // crawl.
    if (std::fabs(steerInput) > 0.2f) return false;
    const glm::vec3 v = transform().inverseTransformDirection(rigid->velocity());
    if (v.x * v.x + v.z * v.z < 4.0f) return false;
    return std::fabs(v.x) < std::tan(glm::radians(8.0f)) * std::fabs(v.z);
}

bool VHX_CarControllerV3::OverTorque() const { return speed > maxSpeed || !engineRunning; }

void VHX_CarControllerV3::ApplyMotorTorque(VHX_WheelCollider& wheel, float torque) {
    WheelPhysics& physics = wheel.wheelCollider();

    // 1. Traction limiter: a wheel turning at 100 rpm or more loses torque in
    // proportion to its forward slip; the threshold is fixed at 0.25.
    if (TCS) {
        if (std::fabs(wheel.rpm) < 100.0f) {
            TCSAct = false;
        } else {
            const float s = forwardSlipOf(wheel);
            if (s > 0.25f) {
                TCSAct = true;
                torque -= clampRange(s * torque * TCSStrength, 0.0f, engineTorque);
            } else {
                TCSAct = false;
                torque += clampRange(s * torque * TCSStrength, -engineTorque, 0.0f);
            }
        }
    }

    // 2. No drive above the top speed or with the engine off.
    if (OverTorque()) torque = 0.0f;

    // 3. The gear's curve at the wheel's own speed; past the gear's speed it
    // turns negative and the torque brakes the wheel.
    const float g = _gasInput();
    const float b = _boostInput();
    const float c = engineTorqueCurve.at(static_cast<std::size_t>(currentGear))
                        .evaluate(wheel.wheelRPMToSpeed * static_cast<float>(direction));

    // 4. Kept by the wheel physics until set again.
    physics.motorTorque = torque * (1.0f - clutchInput) * b * g * c * static_cast<float>(direction);

    // 4b. In a straight line the drive is held at the tyre's grip peak, as
    // a driver feeding in the throttle does (a key cannot): the torque is
    // capped at what the tyre's peak force takes, less as the slip passes
    // the peak's and more below it. Without it a launch spun the wheels at
    // their gear's speed and the tyre pushed with its sliding grip (a
    // rear-drive car gathered 0.3 g). In a slide or with the wheel turned
    // it stays out, so the throttle still breaks the rear loose; it works
    // under every behaviour, also the drift one that turns the traction
    // limiter off.
    if (straightLineTraction && physics.motorTorque * static_cast<float>(direction) > 0.0f && goingStraight()) {
        WheelHit hit;
        if (physics.getGroundHit(hit)) {
            const FrictionCurve& f = physics.forwardFriction;
            const float peakSlip = std::max(f.extremumSlip, 0.01f);
            const float slip = hit.forwardSlip * static_cast<float>(direction);
            const float room = std::max(kTractionFloor, 1.0f + kTractionGain * (peakSlip - slip) / peakSlip);
            const float cap = hit.force * f.stiffness * f.peak() * physics.radius * room;
            if (std::fabs(physics.motorTorque) > cap) {
                physics.motorTorque = cap * static_cast<float>(direction);
            }
        }
    }

    // 5. The engine sound follows the motor torque in the vehicle sound effects.
}

// Turbo (frame update) ----------------------------------------------------------------------

void VHX_CarControllerV3::Turbo() {
    if (!useTurbo) return;
    const float gas = _gasInput();
    const float rev = engineRPM / maxEngineRPM;
    // Pressure from throttle and engine speed, taken at once without smoothing.
    turboBoost = turboPSI * clamp01(gas * gas * gas + rev * rev);
    // The blow-off sounds once at full pressure and re-arms below half of it.
    if (turboBoost >= turboPSI && firstBlow) {
        firstBlow = false;
    } else if (turboBoost < 0.5f * turboPSI) {
        firstBlow = true;
    }
}

// Nitrous (physics step) ------------------------------------------------------------------

void VHX_CarControllerV3::NOS() {
    if (!useNOS) return;
    const float dt = engine().time().fixedDeltaTime;
    if (boostInput > 1.5f && _gasInput() >= 0.8f && NoS > 5.0f) {
        NoS -= NoSConsumption * dt;
        NoSRegenerateTime = 0.0f;
    } else {
        // Refilling starts 3 s after the last use, at two thirds of the use rate.
        if (NoS < 100.0f && NoSRegenerateTime > 3.0f) NoS += (NoSConsumption / 1.5f) * dt;
        NoSRegenerateTime += dt;
    }
}

// Braking (physics step) ----------------------------------------------------------------------

void VHX_CarControllerV3::Braking() {
    if (handbrakeInput > 0.1f) {
        // The handbrake acts on the rear wheels only; the front brakes keep their last torque.
        ApplyBrakeTorque(*RearLeftWheelCollider, brakeTorque * handbrakeInput);
        ApplyBrakeTorque(*RearRightWheelCollider, brakeTorque * handbrakeInput);
    } else {
        const float f = std::clamp(_brakeInput(), 0.0f, 1.0f);
        ApplyBrakeTorque(*FrontLeftWheelCollider, brakeTorque * f * brakeFR);
        ApplyBrakeTorque(*FrontRightWheelCollider, brakeTorque * f * brakeFR);
        ApplyBrakeTorque(*RearLeftWheelCollider, brakeTorque * f * (1.0f - brakeFR));
        ApplyBrakeTorque(*RearRightWheelCollider, brakeTorque * f * (1.0f - brakeFR));
    }
}

void VHX_CarControllerV3::ApplyBrakeTorque(VHX_WheelCollider& wheel, float torque) {
    WheelPhysics& physics = wheel.wheelCollider();
    // A wheel asked to brake moves less load between the axles than one
    // that drives (kBrakingLoadTransfer); set before the anti-lock so the
    // share holds while it releases the wheel.
    physics.forwardLoadTransfer = torque > 0.0f ? kBrakingLoadTransfer : kDrivingLoadTransfer;
    // Anti-lock: release a wheel whose forward slip reaches the threshold (for
    // torques of 1 and more clamp01 is 1); the handbrake bypasses it.
    if (ABS && handbrakeInput <= 0.1f) {
        if (std::fabs(forwardSlipOf(wheel)) * clamp01(torque) >= ABSThreshold) {
            ABSAct = true;
            torque = 0.0f;
        } else {
            ABSAct = false;
        }
    }
    physics.brakeTorque = torque;
}

// Steering (physics step) ---------------------------------------------------------------------

void VHX_CarControllerV3::ApplySteering(VHX_WheelCollider& wheel) {
    WheelPhysics& physics = wheel.wheelCollider();
    if (applyCounterSteering && currentGear != 0) {
        // Adding the drift angle turns the front wheels into the slide.
        caliperRotationAngle = clampRange(steerAngle * (steerInput + driftAngle), -steerAngle, steerAngle);
        physics.steerAngle = caliperRotationAngle;
    } else {
        caliperRotationAngle = clampRange(steerAngle * steerInput, -steerAngle, steerAngle);
        physics.steerAngle = caliperRotationAngle;
        wheel.WheelAlign();
    }
}

// Flip recovery (frame update) ------------------------------------------------------------------

void VHX_CarControllerV3::ResetCar() {
    if (speed < 5.0f && !rigid->isKinematic()) {
        const float roll = transform().eulerAngles().z;
        if (roll > 60.0f && roll < 300.0f) {
            // Time on the side adds up over separate incidents.
            resetTime += engine().time().deltaTime;
            if (resetTime > 3.0f) {
                rigid->setRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
                rigid->setPosition(rigid->position() + glm::vec3(0.0f, 3.0f, 0.0f));
                resetTime = 0.0f;
            }
        }
    }
}

}  // namespace cs
