#pragma once
// The Bullet side of the physics system: what each component keeps in the
// simulation and the world that owns it. Included only by engine/physics .cpp
// files.

#include "engine/physics/BulletConvert_internal.h"
#include "engine/physics/ContactTracker_internal.h"
#include "engine/physics/WheelSolver_internal.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/StaticRayCache_internal.h"

#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cs {
class Engine;
class Component;
class Collider;
class PhysicsWorld;
class RigidBody;
class WheelPhysics;
}  // namespace cs

namespace cs::detail {

// Broadphase groups: who may touch whom.
enum FilterGroup : int {
    kGroupStatic = 1 << 0,
    kGroupDynamic = 1 << 1,
    kGroupKinematic = 1 << 2,
    kGroupStaticTrigger = 1 << 3,
    kGroupBodyTrigger = 1 << 4,
};
constexpr int kMaskStatic = kGroupDynamic | kGroupBodyTrigger;
constexpr int kMaskDynamic = kGroupStatic | kGroupDynamic | kGroupKinematic | kGroupStaticTrigger | kGroupBodyTrigger;
constexpr int kMaskKinematic = kGroupDynamic | kGroupStaticTrigger | kGroupBodyTrigger;
constexpr int kMaskStaticTrigger = kGroupDynamic | kGroupKinematic;
constexpr int kMaskBodyTrigger = kGroupStatic | kGroupDynamic | kGroupKinematic;
// What wheel rays and queries look at by default: everything solid.
constexpr int kMaskSolid = kGroupStatic | kGroupDynamic | kGroupKinematic;

// The user pointer of every Bullet collision object we own.
struct ObjectInfo {
    Collider* collider = nullptr;  // static geometry and triggers; null for a body (see its compound children)
    RigidBody* body = nullptr;     // the body, or the body a trigger moves with
    bool trigger = false;
};

enum class Membership { Out, Pending, In };

// A collider's shape as built from its dimensions and the object's scale.
struct ShapeBuild {
    glm::vec3 scale{1.0f};  // in: the object's scale
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btStridingMeshInterface> mesh;  // triangle data a mesh shape points into
    std::vector<float> floats;                      // vertices or heights the shape points into
    std::vector<int> ints;                          // triangle indices the shape points into
    btTransform offset = btTransform::getIdentity(); // shape frame in the object's unscaled frame
    float volume = 0.0f;                            // m³, spreads a body's mass over its colliders
    bool staticOnly = false;                        // triangle meshes and height fields
    std::string error;                              // why no shape could be built
};

struct ColliderImpl {
    ShapeBuild built;
    std::unique_ptr<btCollisionObject> object;  // static geometry and triggers
    ObjectInfo info;
    RigidBody* body = nullptr;                    // the body it is part of or moves with
    btTransform localPose = btTransform::getIdentity();  // shape pose in the body object's frame
    uint32_t serial = 0;                          // stable identity for contact pairs
    Membership membership = Membership::Out;
};

struct BodyImpl {
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;   // gives a body without colliders a valid bound
    std::unique_ptr<btRigidBody> rigid;
    ObjectInfo info;
    std::vector<Collider*> solids;                // compound children, in child order
    uint64_t rebuilds = 0;                        // times its shape and mass were rebuilt (see WorldImpl::changes)
    std::vector<Collider*> riders;                // triggers moving with the body
    glm::vec3 center{0.0f};                       // centre of mass in use, object axes
    glm::vec3 unitInertia{1.0f / 6.0f};           // principal inertia per kg
    glm::vec3 syncedPosition{0.0f};               // object pose as the simulation last wrote or read it
    glm::quat syncedRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 goodPosition{0.0f};                 // last finite pose, for resets
    glm::quat goodRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 preStepVelocity{0.0f};
    bool inBulletWorld = false;
    bool shapeDirty = true;
    bool velocityPending = true;  // the velocities set before it entered still wait
    Membership membership = Membership::Out;
};

struct WorldImpl {
    WorldImpl(Engine& engine, PhysicsWorld& owner);
    ~WorldImpl();
    WorldImpl(const WorldImpl&) = delete;
    WorldImpl& operator=(const WorldImpl&) = delete;

    // The step, in order.
    void step(float dt);
    void pushTransforms();
    void preSolve(float dt);  // Bullet's pre-tick: before forces and contacts are solved
    void pullTransforms();

    // Membership; additions take effect at the next flush.
    void flush();
    void addBody(RigidBody& body);
    void removeBody(RigidBody& body);
    void addCollider(Collider& collider);
    void removeCollider(Collider& collider);
    void addWheel(WheelPhysics& wheel);
    void removeWheel(WheelPhysics& wheel);

    void enterBody(RigidBody& body);
    void rebuildBody(RigidBody& body);
    void enterCollider(Collider& collider);
    void leaveCollider(Collider& collider, bool reportExits);
    void refreshCollider(Collider& collider);
    // Static colliders live in the broadphase only (see addStaticObject);
    // a body's triggers are in Bullet's world like the bodies.
    void addStaticObject(btCollisionObject& object, int group, int mask);
    void removeObject(ColliderImpl& collider);
    // Wheel hits must never point at a collider that left or a material it dropped.
    void updateWheelHits(const Collider& collider, bool left);
    void rebuildWheelSolvers();
    void syncAll();

    // The body a component belongs to: the nearest body in the world at or above its object.
    RigidBody* bodyAbove(const Component& component) const;
    void resetBody(RigidBody& body, const char* what, bool insideStep);
    void applyBodySettings(RigidBody& body);

    Engine& engine;
    PhysicsWorld& owner;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<Broadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btOverlapFilterCallback> pairFilter;

    std::vector<RigidBody*> bodies;  // in the world, in the order they entered
    std::vector<Collider*> colliders;
    std::vector<Collider*> pendingColliders;
    std::vector<RigidBody*> pendingBodies;
    std::vector<WheelPhysics*> wheels;
    std::vector<WheelSolver> wheelSolvers;  // one per body with wheels
    bool wheelsDirty = false;
    ContactTracker contacts;
    // Short rays against static geometry (mutable: queries are const).
    mutable StaticRayCache staticRays;

    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    uint32_t nextSerial = 1;
    int64_t steps = 0;
    bool stepping = false;
    // What a query can hit changes only here: a step, a body or collider
    // entering, leaving or being reset or placed anew. Body rebuilds are
    // counted apart (`rebuilds`, and each body's own), so a query that ignores
    // a body (a wheel's, ignoring its car) is not disturbed by that body's.
    uint64_t changes = 0;
    uint64_t rebuilds = 0;
};

// The collider a contact or ray hit belongs to: for a body, the compound child
// of that index; otherwise the object's own collider.
Collider* colliderOf(const btCollisionObject* object, int childIndex);

// The closest solid (or, when the filter asks, trigger) hit on a segment.
struct RayResult {
    float fraction = 1.0f;  // along from → to
    glm::vec3 normal{0.0f};
    const btCollisionObject* object = nullptr;
    Collider* collider = nullptr;
    int triangleIndex = -1;
};
bool castRay(const WorldImpl& world, const btVector3& from, const btVector3& to, LayerMask mask,
             const QueryFilter& filter, RayResult& out, StaticRayCache::Hint* hint = nullptr);

// Object pose (unscaled) of a component's object.
btTransform objectPose(const Component& component);

}  // namespace cs::detail
