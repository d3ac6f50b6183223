#pragma once
// The physics system of an engine context: rigid bodies, colliders, triggers,
// contacts, wheels and queries. Obtained with engine.system<PhysicsWorld>()
// (components do so themselves when enabled). Each engine physics step runs
// exactly one simulation step of the step's length:
//   push moved Transforms → wheels and drag (before the solver) → solve →
//   write poses back → gather contacts; the callbacks follow in
//   afterPhysicsStep. The same inputs give the same results, bit for bit.

#include "engine/core/EngineSystem.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/RaycastHit.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace cs {

class Collider;
class RigidBody;
class WheelPhysics;

namespace detail {
struct WorldImpl;
}

class PhysicsWorld : public EngineSystem {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    // m/s², default (0, -9.81, 0).
    glm::vec3 gravity() const;
    void setGravity(const glm::vec3& gravity);

    // Closest hit along a ray of maxDistance metres (direction need not be unit).
    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, LayerMask layerMask,
                 RaycastHit& hit, const QueryFilter& filter = {});
    // Closest hit on the segment from a to b.
    bool linecast(const glm::vec3& a, const glm::vec3& b, LayerMask layerMask, RaycastHit& hit,
                  const QueryFilter& filter = {});
    // Closest hit of a sphere swept along a ray; point and normal are those of
    // the first touch, distance is how far the centre travelled.
    bool sphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, float maxDistance,
                    LayerMask layerMask, RaycastHit& hit, const QueryFilter& filter = {});

    // Pushes every object pose to the simulation now, static geometry
    // included (static colliders are otherwise placed only when enabled).
    void syncTransforms();

    // Physics steps run so far.
    int64_t stepCount() const;
    // A number that stays the same while nothing a query ignoring `ignored`
    // could hit has moved, entered or left (bodies and colliders joining
    // first, as a query does): equal numbers and an equal ray give the same hit.
    uint64_t queryRevision(const RigidBody* ignored);
    int bodyCount() const;
    int colliderCount() const;

    void beginFrame() override;
    void physicsStep(float dt) override;
    void afterPhysicsStep() override;

private:
    friend class Collider;
    friend class RigidBody;
    friend class WheelPhysics;

    std::unique_ptr<detail::WorldImpl> impl_;
};

}  // namespace cs
