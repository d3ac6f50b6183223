#pragma once
// Base of every collider component. A collider under an object with a
// RigidBody (on itself or a parent) is part of that body's shape; one with no
// body above it is static geometry. A trigger reports overlaps instead of
// colliding. The shape is taken from the object's pose and scale when the
// collider is enabled; changing a size or the centre rebuilds it.

#include "engine/core/Component.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace cs {

class PhysicsWorld;
class RigidBody;
struct PhysicsMaterial;

namespace detail {
struct ColliderImpl;
struct ShapeBuild;
struct WorldImpl;
class ContactTracker;
}  // namespace detail

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool trigger);

    // Offset of the shape from the object's origin, in the object's axes (metres, scaled with the object).
    const glm::vec3& center() const { return center_; }
    void setCenter(const glm::vec3& center);

    // Shared surface; null means the default surface (friction 0.6, no bounce).
    const std::shared_ptr<PhysicsMaterial>& material() const { return material_; }
    void setMaterial(std::shared_ptr<PhysicsMaterial> material);

    // The body this collider belongs to (or, for a trigger, moves with); null
    // for static geometry and while the collider is not in the world.
    RigidBody* attachedRigidbody() const;
    // True while the collider takes part in the simulation.
    bool inWorld() const;

    void onEnable() override;
    void onDisable() override;

protected:
    // Rebuilds the shape in the world after a change of its dimensions.
    void shapeChanged();

private:
    friend class PhysicsWorld;
    friend class RigidBody;
    friend struct detail::WorldImpl;
    friend class detail::ContactTracker;

    // Fills in the collision shape for the given object scale.
    virtual void buildShape(detail::ShapeBuild& build) const = 0;

    std::unique_ptr<detail::ColliderImpl> impl_;
    PhysicsWorld* world_ = nullptr;
    glm::vec3 center_{0.0f};
    std::shared_ptr<PhysicsMaterial> material_;
    bool isTrigger_ = false;
};

}  // namespace cs
