#pragma once
// Results and options of the world's ray, line and sphere casts.

#include "engine/physics/LayerMask.h"

#include <glm/vec3.hpp>

namespace cs {

class Collider;
class RigidBody;
struct PhysicsMaterial;

// The pointers are valid while the hit collider stays in the world and keeps its material.
struct RaycastHit {
    glm::vec3 point{0.0f};   // world position of the hit
    glm::vec3 normal{0.0f};  // unit surface normal at the hit
    float distance = 0.0f;   // from the cast's origin along its direction, metres
    Collider* collider = nullptr;
    RigidBody* rigidbody = nullptr;            // the hit collider's body; null for static geometry
    const PhysicsMaterial* material = nullptr; // the hit collider's material; null when it has none
    int triangleIndex = -1;                    // for mesh and height field colliders
};

// What a query may hit besides the layer mask.
struct QueryFilter {
    bool hitTriggers = false;             // triggers are skipped unless asked for
    const RigidBody* ignoreBody = nullptr; // every collider of this body is skipped (the caster's own car)
};

}  // namespace cs
