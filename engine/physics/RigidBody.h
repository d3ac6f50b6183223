#pragma once
// A simulated body: the object (and its children's colliders, which form the
// body's shape) moves under gravity, contacts, forces and the wheels below it.
// The body's pose is read from the object's Transform before each physics
// step when game code has moved it, and written back after the step.
// Bodies never sleep, so a parked car reacts at once.

#include "engine/core/Component.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <memory>

namespace cs {

class PhysicsWorld;

namespace detail {
struct BodyImpl;
struct WorldImpl;
class ContactTracker;
class WheelSolver;
}  // namespace detail

// How addForce and addTorque read their argument.
enum class ForceMode {
    Force,          // newtons (N·m), spread over the next physics step; uses the mass
    Acceleration,   // m/s² (rad/s²) over the next step; ignores the mass
    Impulse,        // N·s (N·m·s), at once; uses the mass
    VelocityChange  // m/s (rad/s), at once; ignores the mass
};

class RigidBody : public Component {
public:
    RigidBody();
    ~RigidBody() override;

    float mass() const { return mass_; }  // kg, default 1
    void setMass(float kg);
    // Linear drag per second: each step scales the velocity by 1 / (1 + drag · dt). Default 0.
    float drag() const { return drag_; }
    void setDrag(float drag);
    // The same for the angular velocity. Default 0.05.
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);
    // Angular speed limit in rad/s, default 7.
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    void setMaxAngularVelocity(float radiansPerSecond);

    // A kinematic body follows its Transform and pushes others; forces do not move it.
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool use);
    // Forces and contacts no longer turn the body.
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool freeze);

    // World-space velocity of the centre of mass (m/s) and angular velocity (rad/s).
    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& velocity);
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(const glm::vec3& angularVelocity);

    // Centre of mass in the object's axes. By default the volume-weighted
    // centre of the body's colliders; setting it fixes it there.
    glm::vec3 centerOfMass() const;
    void setCenterOfMass(const glm::vec3& local);
    // Back to the colliders' centre.
    void resetCenterOfMass();
    glm::vec3 worldCenterOfMass() const;
    // Principal moments of inertia about the centre of mass, in the object's axes (kg·m²).
    glm::vec3 inertiaTensor() const;

    // Pose of the body's object; setting it moves the body there at once (a teleport).
    glm::vec3 position() const;
    glm::quat rotation() const;
    void setPosition(const glm::vec3& position);
    void setRotation(const glm::quat& rotation);

    void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    // A force in the body's own axes.
    void addRelativeForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void addTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    // A force at a world point: the force plus the torque it has about the centre of mass.
    void addForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);

    // Velocity of the body's material at a world point (m/s).
    glm::vec3 getPointVelocity(const glm::vec3& worldPoint) const;

    bool inWorld() const;

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    friend struct detail::WorldImpl;
    friend class detail::ContactTracker;
    friend class detail::WheelSolver;

    // Refuses non-finite input: logs it, resets the body, and returns false.
    bool acceptFinite(bool finite, const char* what);

    std::unique_ptr<detail::BodyImpl> impl_;
    PhysicsWorld* world_ = nullptr;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    float maxAngularVelocity_ = 7.0f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    bool freezeRotation_ = false;
    bool hasCustomCenter_ = false;
    glm::vec3 customCenter_{0.0f};
    // Velocities set before the body entered the world.
    glm::vec3 pendingVelocity_{0.0f};
    glm::vec3 pendingAngularVelocity_{0.0f};
};

}  // namespace cs
