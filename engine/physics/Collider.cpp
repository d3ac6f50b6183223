/*
 * Connects a collider component to the physics world: enabling adds it, disabling removes it, and
 * property changes are passed on as a shape refresh or, for the material, a wheel hit update.
 * Before the first enable world_ is null, so the setters only store their values.
 */
#include "engine/physics/Collider.h"

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorld_internal.h"

namespace cs {

Collider::Collider() : impl_(std::make_unique<detail::ColliderImpl>()) {}

Collider::~Collider() = default;

void Collider::onEnable() {
    world_ = &engine().system<PhysicsWorld>();
    world_->impl_->addCollider(*this);
}

void Collider::onDisable() {
    // world_ is kept after this, so later setter calls still reach the world.
    if (world_) world_->impl_->removeCollider(*this);
}

void Collider::setIsTrigger(bool trigger) {
    // An unchanged flag must not cost a rebuild of the shape.
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    shapeChanged();
}

void Collider::setCenter(const glm::vec3& center) {
    center_ = center;
    shapeChanged();
}

void Collider::setMaterial(std::shared_ptr<PhysicsMaterial> material) {
    material_ = std::move(material);
    if (world_) world_->impl_->updateWheelHits(*this, false);
}

void Collider::shapeChanged() {
    if (world_) world_->impl_->refreshCollider(*this);
}

RigidBody* Collider::attachedRigidbody() const {
    // The body pointer counts only while the membership is In; in other states callers get null.
    return impl_->membership == detail::Membership::In ? impl_->body : nullptr;
}

bool Collider::inWorld() const { return impl_->membership == detail::Membership::In; }

}  // namespace cs
