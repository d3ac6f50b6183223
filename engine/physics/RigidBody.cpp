/*
 * Gives game code control of a Bullet rigid body, whether or not that body is in the simulation
 * yet. While `inWorld()` is true, calls go straight to the Bullet body; before that, and after
 * disabling, velocities are held in pending fields and other settings in plain members. Enabling
 * only queues the body, so both paths are in normal use. Motion and force inputs pass through
 * `acceptFinite` first, so NaN or infinity never reaches the solver. Settings that alter shape or
 * mass distribution go through `rebuildBody`, the lighter ones through `applyBodySettings`.
 */
#include "engine/physics/RigidBody.h"

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorld_internal.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>

namespace cs {

using detail::isFinite;
using detail::Membership;
using detail::toBt;
using detail::toGlm;

// The state exists from construction because `inWorld()` dereferences `impl_` even for a body that
// was never enabled.
RigidBody::RigidBody() : impl_(std::make_unique<detail::BodyImpl>()) {}

RigidBody::~RigidBody() = default;

void RigidBody::onEnable() {
    // Additions take effect at the next flush, so `inWorld()` stays false for a while after this
    // call and setters keep writing the pending values.
    world_ = &engine().system<PhysicsWorld>();
    world_->impl_->addBody(*this);
}

void RigidBody::onDisable() {
    if (!world_) return;
    // Keep what the body was doing in case it comes back.
    if (inWorld()) {
        // Must run before `removeBody`, while `velocity()` still reads Bullet. A body still
        // waiting to enter skips this and keeps its pending values.
        pendingVelocity_ = velocity();
        pendingAngularVelocity_ = angularVelocity();
    }
    world_->impl_->removeBody(*this);
}

bool RigidBody::inWorld() const { return impl_->membership == Membership::In && impl_->rigid; }

// Returns false whenever the caller must drop its value. For a body in the world a bad value also
// resets the body; otherwise it is only logged.
bool RigidBody::acceptFinite(bool finite, const char* what) {
    if (finite) return true;
    if (inWorld()) {
        world_->impl_->resetBody(*this, what, false);
    } else {
        engine().log().error("RigidBody on '" + object().path() + "': non-finite " + what + " refused");
    }
    return false;
}

// Settings ------------------------------------------------------------------

void RigidBody::setMass(float kg) {
    if (!std::isfinite(kg)) {
        engine().log().error("RigidBody on '" + object().path() + "': non-finite mass refused");
        return;
    }
    // Zero or negative mass becomes 0.0001 kg, which keeps the division by `mass_` in `addForce`
    // finite.
    mass_ = std::max(kg, 1e-4f);
    if (inWorld()) world_->impl_->applyBodySettings(*this);
}

// A non-finite value keeps the old drag, and a negative one becomes 0.
void RigidBody::setDrag(float drag) { drag_ = std::isfinite(drag) ? std::max(drag, 0.0f) : drag_; }

void RigidBody::setAngularDrag(float drag) { angularDrag_ = std::isfinite(drag) ? std::max(drag, 0.0f) : angularDrag_; }

void RigidBody::setMaxAngularVelocity(float radiansPerSecond) {
    if (std::isfinite(radiansPerSecond)) maxAngularVelocity_ = std::max(radiansPerSecond, 0.0f);
}

void RigidBody::setIsKinematic(bool kinematic) {
    // An unchanged flag returns early and spares the body a rebuild.
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    if (inWorld()) world_->impl_->rebuildBody(*this);
}

void RigidBody::setUseGravity(bool use) {
    useGravity_ = use;
    if (inWorld()) world_->impl_->applyBodySettings(*this);
}

void RigidBody::setFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    if (!inWorld()) return;
    world_->impl_->applyBodySettings(*this);
    // Clears the spin the body already has.
    if (freeze) impl_->rigid->setAngularVelocity(btVector3(0, 0, 0));
}

// Motion --------------------------------------------------------------------

glm::vec3 RigidBody::velocity() const { return inWorld() ? toGlm(impl_->rigid->getLinearVelocity()) : pendingVelocity_; }

void RigidBody::setVelocity(const glm::vec3& v) {
    if (!acceptFinite(isFinite(v), "velocity")) return;
    if (inWorld()) {
        impl_->rigid->setLinearVelocity(toBt(v));
    } else {
        pendingVelocity_ = v;
    }
}

glm::vec3 RigidBody::angularVelocity() const {
    return inWorld() ? toGlm(impl_->rigid->getAngularVelocity()) : pendingAngularVelocity_;
}

void RigidBody::setAngularVelocity(const glm::vec3& w) {
    if (!acceptFinite(isFinite(w), "angular velocity")) return;
    glm::vec3 limited = w;
    const float limit = maxAngularVelocity_;
    // Scales the length down and keeps the axis: with a limit of 7, (0, 14, 0) is multiplied by
    // 7/14 and becomes (0, 7, 0). A zero vector never exceeds the limit, so there is no division
    // by zero.
    if (glm::length(limited) > limit) limited *= limit / glm::length(limited);
    if (freezeRotation_) limited = glm::vec3(0.0f);
    if (inWorld()) {
        impl_->rigid->setAngularVelocity(toBt(limited));
    } else {
        pendingAngularVelocity_ = limited;
    }
}

// In the world this is the centre actually in use; outside it, the custom centre or the object's
// origin.
glm::vec3 RigidBody::centerOfMass() const {
    if (inWorld()) return impl_->center;
    return hasCustomCenter_ ? customCenter_ : glm::vec3(0.0f);
}

void RigidBody::setCenterOfMass(const glm::vec3& local) {
    if (!isFinite(local)) {
        engine().log().error("RigidBody on '" + object().path() + "': non-finite centre of mass refused");
        return;
    }
    hasCustomCenter_ = true;
    customCenter_ = local;
    if (inWorld()) world_->impl_->rebuildBody(*this);
}

void RigidBody::resetCenterOfMass() {
    hasCustomCenter_ = false;
    if (inWorld()) world_->impl_->rebuildBody(*this);
}

glm::vec3 RigidBody::worldCenterOfMass() const {
    if (inWorld()) return toGlm(impl_->rigid->getCenterOfMassPosition());
    return transform().position() + transform().rotation() * centerOfMass();
}

// `unitInertia` is per kilogram, so a mass change needs no new shape computation: 1/6 per axis at
// 60 kg gives 10 kg·m².
glm::vec3 RigidBody::inertiaTensor() const { return impl_->unitInertia * mass_; }

glm::vec3 RigidBody::position() const { return transform().position(); }

glm::quat RigidBody::rotation() const { return transform().rotation(); }

void RigidBody::setPosition(const glm::vec3& position) {
    if (!acceptFinite(isFinite(position), "position")) return;
    transform().setPosition(position);
    // The Transform is written first because the push reads poses from there. The simulation then
    // has the new pose without waiting for the next step.
    if (inWorld()) world_->impl_->pushTransforms();
}

void RigidBody::setRotation(const glm::quat& rotation) {
    if (!acceptFinite(isFinite(rotation), "rotation")) return;
    transform().setRotation(rotation);
    if (inWorld()) world_->impl_->pushTransforms();
}

// Forces --------------------------------------------------------------------

void RigidBody::addForce(const glm::vec3& force, ForceMode mode) {
    if (!acceptFinite(isFinite(force), "force") || isKinematic_) return;
    if (!inWorld()) {
        // Before the body exists only the immediate modes have a meaning.
        if (mode == ForceMode::Impulse) pendingVelocity_ += force / mass_;
        // Impulse was divided by the mass at the time of the call: 2400 N·s on 1200 kg adds 2 m/s.
        // Force and Acceleration are dropped here.
        if (mode == ForceMode::VelocityChange) pendingVelocity_ += force;
        return;
    }
    btRigidBody& rb = *impl_->rigid;
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(toBt(force)); break;
        // Bullet divides by mass when integrating, so multiplying by it here makes the result
        // independent of mass.
        case ForceMode::Acceleration: rb.applyCentralForce(toBt(force * mass_)); break;
        case ForceMode::Impulse: rb.applyCentralImpulse(toBt(force)); break;
        case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + toBt(force)); break;
    }
}

void RigidBody::addRelativeForce(const glm::vec3& force, ForceMode mode) { addForce(rotation() * force, mode); }

void RigidBody::addTorque(const glm::vec3& torque, ForceMode mode) {
    // Unlike `addForce`, nothing is kept for a body outside the world, whatever the mode.
    if (!acceptFinite(isFinite(torque), "torque") || isKinematic_ || !inWorld()) return;
    btRigidBody& rb = *impl_->rigid;
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(toBt(torque)); break;
        case ForceMode::Acceleration: {
            // τ = I α with the world inertia I = R diag(I_body) Rᵀ.
            const glm::mat3 R = glm::mat3_cast(toGlm(rb.getOrientation()));
            glm::mat3 I(0.0f);
            const glm::vec3 d = inertiaTensor();
            I[0][0] = d.x;
            I[1][1] = d.y;
            I[2][2] = d.z;
            // Read right to left: torque into body axes, scaled by the inertia there, then back to
            // world axes. Unrotated with inertia (2, 4, 4), an acceleration of (0, 3, 0) needs a
            // torque of (0, 12, 0).
            rb.applyTorque(toBt(R * I * glm::transpose(R) * torque));
            break;
        }
        case ForceMode::Impulse: rb.applyTorqueImpulse(toBt(torque)); break;
        case ForceMode::VelocityChange:
            // Bullet's torque calls apply the angular factor themselves, but `setAngularVelocity`
            // does not, so it is applied here to respect locked axes.
            rb.setAngularVelocity(rb.getAngularVelocity() + toBt(torque) * rb.getAngularFactor());
            break;
    }
}

void RigidBody::addRelativeTorque(const glm::vec3& torque, ForceMode mode) { addTorque(rotation() * torque, mode); }

void RigidBody::addForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
    if (!acceptFinite(isFinite(force), "force") || !acceptFinite(isFinite(worldPoint), "force position") || isKinematic_) return;
    if (!inWorld()) {
        // Without a Bullet body there is no lever arm, so only the linear part survives.
        addForce(force, mode);
        return;
    }
    btRigidBody& rb = *impl_->rigid;
    // Bullet expects the offset from the centre of mass, not a world point. An arm of (1, 0, 0)
    // with force (0, 10, 0) gives a torque of (0, 0, 10).
    const btVector3 arm = toBt(worldPoint) - rb.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: rb.applyForce(toBt(force), arm); break;
        case ForceMode::Acceleration: rb.applyForce(toBt(force * mass_), arm); break;
        case ForceMode::Impulse: rb.applyImpulse(toBt(force), arm); break;
        case ForceMode::VelocityChange: rb.applyImpulse(toBt(force * mass_), arm); break;
    }
}

glm::vec3 RigidBody::getPointVelocity(const glm::vec3& worldPoint) const {
    if (!inWorld()) return pendingVelocity_;
    const btRigidBody& rb = *impl_->rigid;
    // Linear velocity plus spin cross arm: a spin of (0, 2, 0) at arm (1, 0, 0) adds (0, 0, -2).
    return toGlm(rb.getVelocityInLocalPoint(toBt(worldPoint) - rb.getCenterOfMassPosition()));
}

}  // namespace cs
