// Stability helpers: the speed factor that scales the aids in, the steering
// helper (yaw damping toward the steering and a velocity that follows small
// yaw changes), the traction helper (less front grip while counter-steering),
// the stability check (a front brake when both axles slide) and the anti-roll
// bars. The anti-lock check and the traction limiter sit in the brake and
// torque application (VHX_CarControllerV3_Torque.cpp).

#include "vehicle/VHX_CarControllerV3.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

const glm::vec3 kUp(0.0f, 1.0f, 0.0f);


// A rotation of the given degrees about the up axis.
glm::quat yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), kUp); }

// Normalised linear blend of two rotations, t limited to 0..1, along the
// shorter way (q and -q are the same rotation).
glm::quat blend(const glm::quat& from, const glm::quat& to, float t) {
    t = clamp01(t);
    const glm::quat target = glm::dot(from, to) < 0.0f ? -to : to;
    return glm::normalize(from * (1.0f - t) + target * t);
}

// Angle between two rotations in degrees, 0..180.
float angleBetween(const glm::quat& a, const glm::quat& b) {
    const float d = std::min(std::fabs(glm::dot(a, b)), 1.0f);
    return glm::degrees(2.0f * std::acos(d));
}

// Signed sideways slip of a wheel's contact; 0 in the air.
float sidewaysSlipOf(VHX_WheelCollider& wheel) {
    WheelHit hit;
    wheel.wheelCollider().getGroundHit(hit);
    return hit.sidewaysSlip;
}

}  // namespace

// Speed factor (frame update, while the car can be controlled) ------------------------------

void VHX_CarControllerV3::helperQUpdate() {
    // Full strength from 1.5 × highspeedsteerAngleAtspeed (150 km/h by
    // default), fading linearly to 0 at standstill.
    const float full = 1.5f * highspeedsteerAngleAtspeed;
    helperQ = speed >= full ? 1.0f : speed / highspeedsteerAngleAtspeed / 1.5f;
}

// Anti-roll bars (physics step) ------------------------------------------------------------------

float VHX_CarControllerV3::AntiRollTravel(VHX_WheelCollider& wheel, bool& grounded) {
    WheelPhysics& physics = wheel.wheelCollider();
    grounded = physics.isGrounded();
    if (!grounded) return 1.0f;
    // t = (-h - radius) / travel, with h the contact's height below the mount
    // along the car's up axis: the contact lies (travel - compression +
    // radius) below the mount, so t = 1 - compression / travel. Read from
    // this step's compression rather than from a contact point in the tilted
    // wheel's own axes, which is one physics step old (a metre behind the
    // wheel at 175 km/h) and turns any sideways drift or camber into travel.
    // A wheel without travel cannot measure roll: it reads as compressed.
    if (!(physics.suspensionDistance > 0.0f)) return 0.0f;
    return 1.0f - physics.compression() / physics.suspensionDistance;
}

void VHX_CarControllerV3::AntiRollForces(const float travel[4], const bool grounded[4], float force[4]) const {
    enum { FL, FR, RL, RR };
    // Each bar pushes the more extended wheel's corner down and its partner's up.
    const float front = (travel[FL] - travel[FR]) * antiRollFrontHorizontal;
    const float rear = (travel[RL] - travel[RR]) * antiRollRearHorizontal;
    const float left = (travel[FL] - travel[RL]) * antiRollVertical;
    const float right = (travel[FR] - travel[RR]) * antiRollVertical;
    force[FL] = -front - left;
    force[FR] = front - right;
    force[RL] = -rear + left;
    force[RR] = rear + right;
    // Only a wheel on the ground pushes the body.
    for (int i = 0; i < 4; ++i) {
        if (!grounded[i]) force[i] = 0.0f;
    }
}

void VHX_CarControllerV3::AntiRollBars() {
    VHX_WheelCollider* wheels[4] = {&*FrontLeftWheelCollider, &*FrontRightWheelCollider, &*RearLeftWheelCollider,
                                    &*RearRightWheelCollider};
    float travel[4];
    bool grounded[4];
    for (int i = 0; i < 4; ++i) travel[i] = AntiRollTravel(*wheels[i], grounded[i]);
    float force[4];
    AntiRollForces(travel, grounded, force);
    for (int i = 0; i < 4; ++i) {
        if (!grounded[i]) continue;
        const Transform& at = wheels[i]->transform();
        rigid->addForceAtPosition(at.up() * force[i], at.position());
    }
}

// Steering helper (physics step) -----------------------------------------------------------------

void VHX_CarControllerV3::CreateHelperDirections() {
    auto make = [this](const char* name, float x) {
        SceneObject& o = engine().createObject(name, &transform());
        o.transform().localPosition = glm::vec3(x, 2.0f, 0.0f);
        o.transform().localScale = glm::vec3(0.1f, 0.1f, 3.0f);
        return Ref<SceneObject>(&o);
    };
    if (!steeringDirection) steeringDirection = make("Steering Direction", 0.3f);
    if (!velocityDirection) velocityDirection = make("Velocity Direction", -0.3f);
}

void VHX_CarControllerV3::SteerHelper() {
    // 1. The direction objects are made at start-up; should one be gone, it is
    // made again and this step does nothing else.
    if (!steeringDirection || !velocityDirection) {
        CreateHelperDirections();
        return;
    }

    // 2. Only with every wheel on the ground; oldRotation keeps its value.
    for (const Ref<VHX_WheelCollider>& wheel : allWheelColliders) {
        if (!wheel->wheelCollider().isGrounded()) return;
    }

    // 3. The yaw rate and the speed along the car.
    const float omega = rigid->angularVelocity().y;                              // rad/s about the vertical
    const float vz = transform().inverseTransformDirection(rigid->velocity()).z;  // m/s along the car

    // 4.-5. The velocity direction follows the yaw rate (scaled by the
    // direction of travel) through a filter.
    velocityAngle = omega * clampRange(vz, -1.0f, 1.0f) * 57.29578f;
    Transform& velocity = velocityDirection->transform();
    velocity.localRotation = blend(velocity.localRotation, yaw(clampRange(velocityAngle / 3.0f, -45.0f, 45.0f)),
                                   20.0f * engine().time().fixedDeltaTime);

    // 6. The steering step has just set the wheel's steer angle.
    Transform& steering = steeringDirection->transform();
    steering.localRotation = yaw(FrontLeftWheelCollider->wheelCollider().steerAngle);

    // 7.-8. Pull the yaw rate toward the steering, in proportion to the
    // forward speed (reversing turns the correction round).
    const float s = steering.localRotation.y > velocity.localRotation.y ? 1.0f : -1.0f;
    const float a = angleBetween(steering.localRotation, velocity.localRotation);
    const float correction =
        helperQ * (steerHelperAngularVelStrength * ((s * a) * (clampRange(vz, -10.0f, 10.0f) / 500.0f)));
    rigid->addRelativeTorque(glm::vec3(0.0f, correction, 0.0f), ForceMode::VelocityChange);

    // 9.-10. The direction of travel follows a share of each small yaw change;
    // a jump of 10 degrees or more (the wrap from 359 to 0 too) is ignored.
    const float y = transform().eulerAngles().y;
    if (std::fabs(oldRotation - y) < 10.0f) {
        const float turn = (y - oldRotation) * (steerHelperLinearVelStrength * helperQ * 0.5f);
        rigid->setVelocity(yaw(turn) * rigid->velocity());
    }
    oldRotation = y;
}

// Traction helper (physics step) -----------------------------------------------------------------

void VHX_CarControllerV3::TractionHelper() {
    // 1. Direction of travel in the car's ground plane.
    const glm::vec3 up = transform().up();
    glm::vec3 v = rigid->velocity();
    v -= up * glm::dot(v, up);
    const float length = glm::length(v);
    v = length > 1e-5f ? v / length : glm::vec3(0.0f);

    // 2. Slip angle: positive when the car moves toward its left side. The sine
    // is kept in -1..1 so rounding cannot make asin return NaN.
    angle = -std::asin(clampRange(glm::dot(glm::cross(transform().forward(), v), up), -1.0f, 1.0f));

    // 3. The yaw rate.
    angularVelo = rigid->angularVelocity().y;

    // 4. A front wheel steered against the slide loses sideways grip with the yaw rate.
    for (VHX_WheelCollider* wheel : {&*FrontLeftWheelCollider, &*FrontRightWheelCollider}) {
        if (angle * wheel->wheelCollider().steerAngle < 0.0f) {
            wheel->tractionHelpedSidewaysStiffness =
                1.0f - clamp01(std::fabs(angularVelo) * (tractionHelperStrength * helperQ));
        } else {
            wheel->tractionHelpedSidewaysStiffness = 0.97f;
        }
    }
}

// Stability check (physics step) -----------------------------------------------------------------

void VHX_CarControllerV3::ESPCheck(const glm::vec3&, VHX_WheelCollider&) {
    frontSlip = sidewaysSlipOf(*FrontLeftWheelCollider) + sidewaysSlipOf(*FrontRightWheelCollider);
    rearSlip = sidewaysSlipOf(*RearLeftWheelCollider) + sidewaysSlipOf(*RearRightWheelCollider);
    ESPBrake();
}

void VHX_CarControllerV3::ESPBrake() {
    overSteering = std::fabs(frontSlip) >= ESPThreshold;
    if (std::fabs(rearSlip) >= ESPThreshold) {
        underSteering = !overSteering;
        ESPAct = true;
    } else {
        underSteering = false;
        ESPAct = overSteering;
    }
    // Both axles sliding: brake the front wheel on the side the rear slides
    // toward, through the anti-lock check; this replaces the braking step's
    // front torques.
    if (std::fabs(frontSlip) >= ESPThreshold && std::fabs(rearSlip) >= ESPThreshold) {
        ApplyBrakeTorque(*FrontLeftWheelCollider, brakeTorque * ESPStrength * std::max(0.0f, -rearSlip));
        ApplyBrakeTorque(*FrontRightWheelCollider, brakeTorque * ESPStrength * std::max(0.0f, rearSlip));
    }
}

}  // namespace cs
