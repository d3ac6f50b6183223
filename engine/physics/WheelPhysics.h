#pragma once
// A wheel of a car: its own object, a child of the car body's object, placed
// at the top of the suspension (the mount point). Each physics step it casts
// along the car's down axis, pushes the body with a spring-damper, spins from
// motor and brake torque and grips the ground through two friction curves.
// The car code writes the inputs and reads the results below.

#include "engine/core/Component.h"
#include "engine/physics/FrictionCurve.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace cs {

class Collider;
class PhysicsWorld;
class RigidBody;
struct PhysicsMaterial;

namespace detail {
struct WorldImpl;
class WheelSolver;
}  // namespace detail

struct SuspensionSpring {
    float spring = 35000.0f;       // N/m
    float damper = 4500.0f;        // N·s/m
    float targetPosition = 0.5f;   // rest compression as a share of the suspension distance, 0..1
};

// Cleared when the ground collider leaves the world; the material follows the collider's.
struct WheelHit {
    glm::vec3 point{0.0f};          // contact point on the ground
    glm::vec3 normal{0.0f};         // ground normal
    glm::vec3 forwardDir{0.0f};     // rolling direction along the ground
    glm::vec3 sidewaysDir{0.0f};    // to the wheel's right along the ground
    Collider* collider = nullptr;
    const PhysicsMaterial* material = nullptr;  // the ground's surface; null when it has none
    float forwardSlip = 0.0f;       // (ω r - v_x) / max(|v_x|, |ω r|, 0.5): + wheelspin, -1 locked
    float sidewaysSlip = 0.0f;      // atan2(v_y, max(|v_x|, 1.5)) in radians: + sliding to the right
    float force = 0.0f;             // suspension load on the tyre, N
};

class WheelPhysics : public Component {
public:
    // Written by the car code.
    float radius = 0.5f;                // m
    float mass = 20.0f;                 // kg; the wheel's spin inertia is ½ m r²
    float suspensionDistance = 0.3f;    // travel from full extension to full compression, m
    SuspensionSpring spring;
    float forceAppPointDistance = 0.0f; // forces act this far above the mount point, m
    // The share of the load transfer F h / L that the forward tyre force F
    // makes (h: the centre of mass's height over the contact, L: the axles'
    // distance), 0..1: above 0 the force acts (1 - share) h above the
    // contact, at 1 at the contact patch as a real tyre's does; at 0 it acts
    // at the force application point with the sideways force.
    float forwardLoadTransfer = 0.0f;
    float wheelDampingRate = 0.25f;     // spin damping, N·m·s/rad
    float motorTorque = 0.0f;           // N·m, positive drives forward
    float brakeTorque = 0.0f;           // N·m, never reverses the wheel
    float steerAngle = 0.0f;            // degrees, positive steers right
    FrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    FrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};

    // Read by the car code.
    float rpm() const;
    float angularVelocity() const { return omega_; }  // rad/s, positive rolls forward
    bool isGrounded() const { return grounded_; }
    // False (and the hit left alone) while the wheel is in the air.
    bool getGroundHit(WheelHit& hit) const;
    // Pose of the visible wheel: centre after suspension travel, rotation
    // with steer and spin.
    void getWorldPose(glm::vec3& position, glm::quat& rotation) const;
    // Suspension compression in metres, 0 at full extension.
    float compression() const { return compression_; }
    // This wheel's share of the car's weight at rest (N): the load at the target compression.
    float restLoad() const { return restLoad_; }
    RigidBody* attachedRigidbody() const { return body_; }
    // How many sub-steps the wheels of this body took in the last physics
    // step: fewer while the car rolls calmly, all of them while a tyre slides,
    // a wheel lands or lifts or a spring hits its stop (0 before the first step).
    int subSteps() const { return subSteps_; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    friend struct detail::WorldImpl;
    friend class detail::WheelSolver;

    PhysicsWorld* world_ = nullptr;
    RigidBody* body_ = nullptr;
    float omega_ = 0.0f;        // rad/s
    float spinAngle_ = 0.0f;    // radians, 0..2π
    float compression_ = 0.0f;
    float restLoad_ = 0.0f;
    int subSteps_ = 0;
    bool grounded_ = false;
    bool reportedBadInput_ = false;
    WheelHit hit_;
};

}  // namespace cs
