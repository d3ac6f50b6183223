/*
 * Runs the physics world on top of Bullet: it takes bodies, colliders and wheels in and out, steps
 * the simulation and carries poses between Transforms and Bullet. New bodies and colliders wait as
 * Pending until flush lets them in, bodies first; flush then rebuilds changed bodies and finally
 * the wheel solvers. A step flushes, pushes Transforms into Bullet, applies drag and wheels in the
 * pre-tick, pulls the solved poses back and collects contacts, which are dispatched after the
 * step. Shapes belong to their colliders, so Bullet has to let go of them before they are freed.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsWorld_internal.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>

namespace cs {

namespace detail {

namespace {

// Pairs pass the broadphase when their groups allow it and they are not two
// parts of the same body (a car's own trigger never touches the car).
struct PairFilter : btOverlapFilterCallback {
    // Each side's group must be in the other side's mask; one-sided consent is not enough.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask)) {
            return false;
        }
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        auto* i0 = static_cast<const ObjectInfo*>(o0->getUserPointer());
        auto* i1 = static_cast<const ObjectInfo*>(o1->getUserPointer());
        // Static objects have a null body, so the i0->body test keeps two of them from counting as
        // parts of one body.
        return !(i0 && i1 && i0->body && i0->body == i1->body);
    }
};

// A collider without a material has the default surface.
float frictionOf(const PhysicsMaterial* m) { return m ? m->dynamicFriction : 0.6f; }
float bouncinessOf(const PhysicsMaterial* m) { return m ? m->bounciness : 0.0f; }

// Null means the default surface, which frictionOf and bouncinessOf supply.
const PhysicsMaterial* materialOf(const btCollisionObjectWrapper* w) {
    auto* c = static_cast<const Collider*>(w->getCollisionShape()->getUserPointer());
    if (!c) {
        // A triangle of a mesh: the wrapper holds a temporary shape.
        auto* info = static_cast<const ObjectInfo*>(w->getCollisionObject()->getUserPointer());
        c = info ? info->collider : nullptr;
    }
    return c ? c->material().get() : nullptr;
}

// Contact surfaces: the mean of both colliders' friction and bounciness.
bool combineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int) {
    const PhysicsMaterial* m0 = materialOf(w0);
    const PhysicsMaterial* m1 = materialOf(w1);
    cp.m_combinedFriction = 0.5f * (frictionOf(m0) + frictionOf(m1));
    cp.m_combinedRestitution = 0.5f * (bouncinessOf(m0) + bouncinessOf(m1));
    return true;
}

// Bullet hands over only its world; the user info registered in the constructor leads back to the
// WorldImpl.
void preTick(btDynamicsWorld* world, btScalar dt) { static_cast<WorldImpl*>(world->getWorldUserInfo())->preSolve(dt); }

btTransform translation(const glm::vec3& v) { return btTransform(btQuaternion::getIdentity(), toBt(v)); }

template <typename T>
void eraseValue(std::vector<T*>& list, const T* value) {
    // Keeps the order of the rest and does nothing when the value is not in the list.
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

// The index matters only for a compound, where anything out of range, such as -1 for "no child",
// gives null. The placeholder child of a body without solids has no user pointer and gives null
// too.
Collider* colliderOf(const btCollisionObject* object, int childIndex) {
    const btCollisionShape* shape = object->getCollisionShape();
    if (shape->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(shape);
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
        return static_cast<Collider*>(compound->getChildShape(childIndex)->getUserPointer());
    }
    return static_cast<Collider*>(shape->getUserPointer());
}

// Position and rotation only: the scale goes into the shape itself through ShapeBuild::scale.
btTransform objectPose(const Component& component) {
    const Transform& t = component.transform();
    return toBt(t.position(), t.rotation());
}

// World ---------------------------------------------------------------------

WorldImpl::WorldImpl(Engine& e, PhysicsWorld& o) : engine(e), owner(o), contacts(e) {
    // Bullet's default pools (4096 contact manifolds and collision
    // algorithms) are 4.4 MiB, every page touched when their free lists are
    // laid; a track uses a few dozen (past the pool Bullet allocates more).
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 256;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    configuration = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    broadphase = std::make_unique<Broadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      configuration.get());
    world->setGravity(toBt(gravity));
    // Static geometry never moves by itself; its bounds are updated when we move it.
    world->setForceUpdateAllAabbs(false);
    pairFilter = std::make_unique<PairFilter>();
    world->getPairCache()->setOverlapFilterCallback(pairFilter.get());
    // The last argument makes this a pre-tick callback, run before the solver, and this becomes
    // the user info that preTick reads.
    world->setInternalTickCallback(&preTick, this, true);
    // Bullet's one hook for per-contact surfaces; the function keeps no state.
    gContactAddedCallback = &combineMaterials;
}

WorldImpl::~WorldImpl() {
    // Components normally leave before the world goes; let any left know it is gone.
    for (Collider* c : colliders) {
        // Must come before body is cleared, since removeObject uses it to tell how the object was
        // added.
        if (c->impl_->object) removeObject(*c->impl_);
        c->impl_->object.reset();
        c->impl_->body = nullptr;
        c->impl_->membership = Membership::Out;
        c->world_ = nullptr;
    }
    for (Collider* c : pendingColliders) {
        c->impl_->membership = Membership::Out;
        c->world_ = nullptr;
    }
    for (RigidBody* b : bodies) {
        if (b->impl_->inBulletWorld) world->removeRigidBody(b->impl_->rigid.get());
        b->impl_->inBulletWorld = false;
        b->impl_->membership = Membership::Out;
        b->world_ = nullptr;
    }
    for (RigidBody* b : pendingBodies) {
        b->impl_->membership = Membership::Out;
        b->world_ = nullptr;
    }
    for (WheelPhysics* w : wheels) {
        w->world_ = nullptr;
        w->body_ = nullptr;
    }
    // Users go before what they use: the world holds raw pointers to the objects below, and the
    // dispatcher was built on the configuration.
    world.reset();
    pairFilter.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    configuration.reset();
}

void WorldImpl::step(float dt) {
    flush();
    // Counted here and again after the pull, because poses can change at both points and a
    // revision read during the step must not match one read after it.
    ++changes;
    pushTransforms();
    stepping = true;
    // One simulation step of exactly dt; the wheels run in the pre-tick.
    world->stepSimulation(dt, 0, dt);
    stepping = false;
    pullTransforms();
    ++steps;
    ++changes;
    contacts.collect(*dispatcher, steps);
}

// Carries poses set from outside into Bullet. syncedPosition and syncedRotation hold the pose last
// exchanged, so any difference means that other code moved the object. An untouched dynamic body
// keeps Bullet's own pose and gathers no rounding from a trip through the Transform.
void WorldImpl::pushTransforms() {
    for (RigidBody* b : bodies) {
        BodyImpl& bi = *b->impl_;
        if (!bi.inBulletWorld) continue;
        btRigidBody& rb = *bi.rigid;
        const Transform& t = b->transform();
        const glm::vec3 p = t.position();
        const glm::quat q = t.rotation();
        if (b->isKinematic()) {
            // A kinematic body with a broken pose just stays where Bullet last had it.
            if (!isFinite(p) || !isFinite(q)) continue;
            // Only the pose: Bullet derives the velocity from the last one.
            rb.setWorldTransform(toBt(p, q) * translation(bi.center));
            bi.syncedPosition = p;
            bi.syncedRotation = q;
        } else if (p != bi.syncedPosition || q != bi.syncedRotation) {
            if (!isFinite(p) || !isFinite(q)) {
                resetBody(*b, "pose", false);
                continue;
            }
            // Bullet places a body by its centre of mass, the Transform by the object's origin.
            // Poses going in are therefore shifted by center, and those coming out by -center: an
            // unrotated object at the origin with center (0, 0.5, 0) is at height 0.5 for Bullet.
            rb.setCenterOfMassTransform(toBt(p, q) * translation(bi.center));
            // A jump leaves the old contacts meaningless: start them afresh.
            world->updateSingleAabb(&rb);
            broadphase->getOverlappingPairCache()->cleanProxyFromPairs(rb.getBroadphaseHandle(), dispatcher.get());
            bi.syncedPosition = p;
            bi.syncedRotation = q;
            // The good pose is what resetBody falls back on, so only finite values may be stored
            // in it.
            bi.goodPosition = p;
            bi.goodRotation = q;
        }
        if (!bi.riders.empty()) {
            // Triggers on a body are collision objects of their own and have to be carried along.
            // localPose is relative to the object's origin, hence the shift back from the centre
            // of mass.
            const btTransform bodyPose = rb.getWorldTransform() * translation(-bi.center);
            for (Collider* c : bi.riders) c->impl_->object->setWorldTransform(bodyPose * c->impl_->localPose);
        }
    }
}

void WorldImpl::preSolve(float dt) {
    for (RigidBody* b : bodies) {
        BodyImpl& bi = *b->impl_;
        if (!bi.inBulletWorld) continue;
        btRigidBody& rb = *bi.rigid;
        if (b->isKinematic()) {
            bi.preStepVelocity = toGlm(rb.getLinearVelocity());
            continue;
        }
        // Checked before the solver runs, as one NaN would spread through contacts to other
        // bodies. Forces are included because they have yet to be turned into velocity.
        if (!isFinite(rb.getWorldTransform()) || !isFinite(rb.getLinearVelocity()) ||
            !isFinite(rb.getAngularVelocity()) || !isFinite(rb.getTotalForce()) || !isFinite(rb.getTotalTorque())) {
            resetBody(*b, "velocity or force", true);
        }
        // Taken before drag, wheels and solver change it.
        bi.preStepVelocity = toGlm(rb.getLinearVelocity());
        // Drag per second d: v' = v / (1 + d dt), stable for any d.
        rb.setLinearVelocity(rb.getLinearVelocity() / (1.0f + std::max(b->drag(), 0.0f) * dt));
        // Negative drag counts as none, otherwise it would speed the body up. A drag of 2 with dt
        // 0.02 divides the speed by 1.04 in a step.
        rb.setAngularVelocity(rb.getAngularVelocity() / (1.0f + std::max(b->angularDrag(), 0.0f) * dt));
    }
    // Runs after the loop, so the wheels meet bodies that have already been checked and slowed by
    // drag.
    for (WheelSolver& s : wheelSolvers) s.step(*this, dt);
}

void WorldImpl::pullTransforms() {
    for (RigidBody* b : bodies) {
        BodyImpl& bi = *b->impl_;
        // A kinematic body's Transform is the source of its pose, so nothing is written back to
        // it.
        if (!bi.inBulletWorld || b->isKinematic()) continue;
        btRigidBody& rb = *bi.rigid;
        if (!isFinite(rb.getWorldTransform()) || !isFinite(rb.getLinearVelocity()) ||
            !isFinite(rb.getAngularVelocity())) {
            resetBody(*b, "state after the step", false);
            continue;
        }
        const btVector3 w = rb.getAngularVelocity();
        const float limit = std::max(b->maxAngularVelocity(), 0.0f);
        // Shortens the vector to the limit and keeps its axis: a spin of 10 with a limit of 7 is
        // scaled by 0.7. The comparison is strict, so the length divided by is above zero even
        // when the limit is 0.
        if (w.length2() > limit * limit) rb.setAngularVelocity(w * (limit / w.length()));
        const btTransform pose = rb.getWorldTransform() * translation(-bi.center);
        Transform& t = b->transform();
        t.setPosition(toGlm(pose.getOrigin()));
        t.setRotation(toGlm(pose.getRotation()));
        // Read back from the Transform instead of taken from pose, so that rounding inside the
        // Transform does not look like an outside move to the exact comparison in pushTransforms.
        bi.syncedPosition = t.position();
        bi.syncedRotation = t.rotation();
        bi.goodPosition = bi.syncedPosition;
        bi.goodRotation = bi.syncedRotation;
    }
}

// Puts the body back at its last finite pose with no velocity and no forces. The synced pose is
// updated with it, or the next push would take the reset for an outside move.
void WorldImpl::resetBody(RigidBody& b, const char* what, bool insideStep) {
    ++changes;
    engine.log().error("RigidBody on '" + b.object().path() + "': non-finite " + what +
                       "; the body was reset to its last good pose and stopped");
    BodyImpl& bi = *b.impl_;
    Transform& t = b.transform();
    t.setPosition(bi.goodPosition);
    t.setRotation(bi.goodRotation);
    bi.syncedPosition = t.position();
    bi.syncedRotation = t.rotation();
    bi.preStepVelocity = glm::vec3(0.0f);
    if (bi.rigid) {
        btRigidBody& rb = *bi.rigid;
        rb.setCenterOfMassTransform(toBt(bi.goodPosition, bi.goodRotation) * translation(bi.center));
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        rb.clearForces();
        // Bullet adds gravity before the pre-tick, so clearForces has just wiped it for this step
        // and it has to be applied again.
        if (insideStep) rb.applyGravity();
        rb.forceActivationState(DISABLE_DEACTIVATION);
    }
    for (WheelPhysics* w : wheels) {
        if (w->body_ == &b) w->omega_ = 0.0f;
    }
}

// Membership ------------------------------------------------------------------

void WorldImpl::flush() {
    // Bodies first, so that colliders and wheels below them find them.
    while (!pendingBodies.empty()) {
        RigidBody* b = pendingBodies.front();
        pendingBodies.erase(pendingBodies.begin());
        enterBody(*b);
    }
    // Runs after the bodies because enterBody may queue colliders that change owner, and because
    // bodyAbove finds only bodies that are In.
    while (!pendingColliders.empty()) {
        Collider* c = pendingColliders.front();
        pendingColliders.erase(pendingColliders.begin());
        enterCollider(*c);
    }
    for (RigidBody* b : bodies) {
        // Colliders only mark their body dirty, so a body is rebuilt once here however many of its
        // parts changed.
        if (b->impl_->shapeDirty) rebuildBody(*b);
    }
    if (wheelsDirty) rebuildWheelSolvers();
}

// Searches the component's own object first and then its parents, so the nearest body wins. A body
// that is not In is passed over; its colliders then go to the next one up or become static.
RigidBody* WorldImpl::bodyAbove(const Component& component) const {
    for (const Transform* t = &component.transform(); t; t = t->parent()) {
        for (const auto& owned : t->object().components()) {
            auto* rb = dynamic_cast<RigidBody*>(owned.get());
            if (rb && rb->impl_->membership == Membership::In) return rb;
        }
    }
    return nullptr;
}

void WorldImpl::addBody(RigidBody& b) {
    if (b.impl_->membership != Membership::Out) return;
    b.impl_->membership = Membership::Pending;
    pendingBodies.push_back(&b);
}

// A body still Pending has nothing in Bullet and just leaves the queue. One that is In hands its
// colliders back to the queue before its Bullet objects are freed.
void WorldImpl::removeBody(RigidBody& b) {
    BodyImpl& bi = *b.impl_;
    if (bi.membership == Membership::Pending) {
        eraseValue(pendingBodies, &b);
        bi.membership = Membership::Out;
        return;
    }
    if (bi.membership != Membership::In) return;
    ++changes;
    // Exits first, while everything is still in place.
    std::vector<Collider*> parts = bi.solids;
    parts.insert(parts.end(), bi.riders.begin(), bi.riders.end());
    for (Collider* c : parts) contacts.removeCollider(*c);
    // Its colliders stay enabled: they find their new place at the next flush.
    for (Collider* c : parts) {
        // An exit callback from the loop above may already have taken this part out.
        if (c->impl_->membership != Membership::In) continue;
        leaveCollider(*c, false);
        c->impl_->membership = Membership::Pending;
        pendingColliders.push_back(c);
    }
    // The world must drop the body before the body is freed, and the body goes before the shapes
    // it uses.
    if (bi.inBulletWorld) world->removeRigidBody(bi.rigid.get());
    bi.inBulletWorld = false;
    bi.rigid.reset();
    bi.compound.reset();
    bi.placeholder.reset();
    bi.membership = Membership::Out;
    eraseValue(bodies, &b);
    for (WheelPhysics* w : wheels) {
        if (w->body_ == &b) {
            w->body_ = nullptr;
            w->grounded_ = false;
        }
    }
    // The solvers were made from the bodies, one of which is leaving, so they go at once; the next
    // flush makes new ones.
    wheelSolvers.clear();
    wheelsDirty = true;
}

// Creates the Bullet objects but does not add them to the world: shapeDirty leaves that to
// rebuildBody, later in the same flush, when the colliders are known.
void WorldImpl::enterBody(RigidBody& b) {
    ++changes;
    BodyImpl& bi = *b.impl_;
    bi.membership = Membership::In;
    bodies.push_back(&b);
    bi.compound = std::make_unique<btCompoundShape>(true, 0);
    bi.placeholder = std::make_unique<btSphereShape>(0.05f);
    // There is no motion state, as poses are copied by pushTransforms and pullTransforms. The
    // inertia is provisional; applyBodySettings sets the real one.
    btRigidBody::btRigidBodyConstructionInfo info(b.mass(), nullptr, bi.compound.get(), btVector3(1, 1, 1));
    bi.rigid = std::make_unique<btRigidBody>(info);
    bi.info = ObjectInfo{nullptr, &b, false};
    bi.rigid->setUserPointer(&bi.info);
    bi.rigid->forceActivationState(DISABLE_DEACTIVATION);
    bi.solids.clear();
    bi.riders.clear();
    bi.shapeDirty = true;
    // Makes the first rebuild apply the velocities held in the RigidBody; later rebuilds keep the
    // ones Bullet has.
    bi.velocityPending = true;
    // Colliders below that were static (or part of a body higher up) join this body.
    for (Collider* c : b.object().getComponentsInChildren<Collider>(true)) {
        if (c->impl_->membership != Membership::In || c->impl_->body == &b) continue;
        // A nearer body between this one and the collider keeps it.
        if (bodyAbove(*c) != &b) continue;
        leaveCollider(*c, false);
        c->impl_->membership = Membership::Pending;
        pendingColliders.push_back(c);
    }
    wheelsDirty = true;
}

// Needs rigid from enterBody and unitInertia from rebuildBody. It can be run again while the body
// is in the world, as setGravity does.
void WorldImpl::applyBodySettings(RigidBody& b) {
    BodyImpl& bi = *b.impl_;
    btRigidBody& rb = *bi.rigid;
    // Bullet calls combineMaterials only for contacts in which an object carries this flag. The
    // flags are read before setMassProps and written after it, because a mass of zero makes Bullet
    // mark the body as static.
    int flags = rb.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (b.isKinematic()) {
        rb.setMassProps(0.0f, btVector3(0, 0, 0));
        flags = (flags | btCollisionObject::CF_KINEMATIC_OBJECT) & ~btCollisionObject::CF_STATIC_OBJECT;
    } else {
        // unitInertia is per kilogram: a value of 1/6 with a mass of 1200 gives 200.
        rb.setMassProps(b.mass(), toBt(bi.unitInertia * b.mass()));
        flags &= ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    }
    rb.setCollisionFlags(flags);
    rb.updateInertiaTensor();
    // Stops Bullet from replacing the body's gravity with the world's when the body is added, so
    // the value set next holds, also for bodies that use no gravity.
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(b.useGravity() && !b.isKinematic() ? toBt(gravity) : btVector3(0, 0, 0));
    rb.setDamping(0.0f, 0.0f);  // drag is ours, applied before the solver
    rb.setLinearFactor(btVector3(1, 1, 1));
    rb.setAngularFactor(b.freezeRotation() ? 0.0f : 1.0f);
    rb.forceActivationState(DISABLE_DEACTIVATION);
}

// Works out centre of mass, inertia and compound from the current solids. The body is out of the
// world meanwhile and added again at the end, which gives it new bounds, pairs, group and mask.
void WorldImpl::rebuildBody(RigidBody& b) {
    BodyImpl& bi = *b.impl_;
    ++rebuilds;
    // Counted per body as well, so that queryRevision can leave out the rebuilds of the body it
    // ignores.
    ++bi.rebuilds;
    btRigidBody& rb = *bi.rigid;
    if (bi.inBulletWorld) world->removeRigidBody(&rb);
    bi.inBulletWorld = false;

    // Mass spread over the colliders by volume: centre = Σ V_i p_i / Σ V_i;
    // inertia per kg = Σ (R_i I_i R_iᵀ + m_i (|d|² E - d dᵀ)), d = p_i - centre.
    float totalVolume = 0.0f;
    glm::vec3 weighted(0.0f);
    for (Collider* c : bi.solids) {
        const float v = c->impl_->built.volume;
        totalVolume += v;
        // Volumes of 3 and 1 at x = 0 and x = 4 give a sum of 4 over a volume of 4, so the centre
        // is at x = 1.
        weighted += v * toGlm(c->impl_->localPose.getOrigin());
    }
    const glm::vec3 autoCenter = totalVolume > 0.0f ? weighted / totalVolume : glm::vec3(0.0f);
    bi.center = b.hasCustomCenter_ ? b.customCenter_ : autoCenter;
    glm::mat3 inertia(0.0f);
    if (totalVolume > 0.0f) {
        for (Collider* c : bi.solids) {
            const float share = c->impl_->built.volume / totalVolume;
            if (share <= 0.0f) continue;
            btVector3 local;
            // The share serves as the mass. The shares add up to 1, which makes the sum an inertia
            // per kilogram.
            c->impl_->built.shape->calculateLocalInertia(share, local);
            const glm::mat3 R = toGlm(c->impl_->localPose.getBasis());
            glm::mat3 diag(0.0f);
            diag[0][0] = local.x();
            diag[1][1] = local.y();
            diag[2][2] = local.z();
            const glm::vec3 d = toGlm(c->impl_->localPose.getOrigin()) - bi.center;
            inertia += R * diag * glm::transpose(R) + share * (glm::dot(d, d) * glm::mat3(1.0f) - glm::outerProduct(d, d));
        }
        // Bullet takes only three values along the body's axes, so the off-diagonal terms are
        // dropped. The floor keeps them above zero, which Bullet would read as an axis that can't
        // turn.
        bi.unitInertia = glm::max(glm::vec3(inertia[0][0], inertia[1][1], inertia[2][2]), glm::vec3(1e-6f));
    } else {
        bi.unitInertia = glm::vec3(1.0f / 6.0f);  // a 1 m cube
    }

    btCompoundShape& compound = *bi.compound;
    while (compound.getNumChildShapes() > 0) compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    // Children are placed relative to the centre of mass, which is the compound's origin. A new
    // center moves them all, so the compound is refilled and not patched.
    for (Collider* c : bi.solids) compound.addChildShape(translation(-bi.center) * c->impl_->localPose, c->impl_->built.shape.get());
    if (bi.solids.empty()) compound.addChildShape(btTransform::getIdentity(), bi.placeholder.get());
    rb.setCollisionShape(&compound);

    applyBodySettings(b);
    const Transform& t = b.transform();
    bi.syncedPosition = t.position();
    bi.syncedRotation = t.rotation();
    // With a broken Transform the good pose is kept, and the body is placed there below.
    if (isFinite(bi.syncedPosition) && isFinite(bi.syncedRotation)) {
        bi.goodPosition = bi.syncedPosition;
        bi.goodRotation = bi.syncedRotation;
    }
    rb.setCenterOfMassTransform(toBt(bi.goodPosition, bi.goodRotation) * translation(bi.center));
    if (bi.velocityPending) {
        rb.setLinearVelocity(toBt(b.pendingVelocity_));
        rb.setAngularVelocity(toBt(b.freezeRotation() ? glm::vec3(0.0f) : b.pendingAngularVelocity_));
        bi.velocityPending = false;
    }
    if (b.isKinematic()) {
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
    }
    const int group = b.isKinematic() ? kGroupKinematic : kGroupDynamic;
    // Mask 0 keeps the placeholder sphere from touching anything.
    const int mask = bi.solids.empty() ? 0 : (b.isKinematic() ? kMaskKinematic : kMaskDynamic);
    world->addRigidBody(&rb, group, mask);
    bi.inBulletWorld = true;
    bi.shapeDirty = false;
}

void WorldImpl::addCollider(Collider& c) {
    if (c.impl_->membership != Membership::Out) return;
    c.impl_->membership = Membership::Pending;
    pendingColliders.push_back(&c);
}

// Reports exits in both states; a collider that is Out is left alone.
void WorldImpl::removeCollider(Collider& c) {
    if (c.impl_->membership == Membership::Pending) {
        // Waiting to re-enter (after a rebuild) it may still be in touching pairs.
        contacts.removeCollider(c);
        eraseValue(pendingColliders, &c);
        c.impl_->membership = Membership::Out;
    } else if (c.impl_->membership == Membership::In) {
        leaveCollider(c, true);
    }
}

// A Pending collider will be built from its current state anyway. One that is Out gets another try
// if it is enabled, which lets in a collider that enterCollider turned down earlier for lack of a
// shape.
void WorldImpl::refreshCollider(Collider& c) {
    switch (c.impl_->membership) {
        case Membership::Pending: break;
        case Membership::In:
            // Quietly: a pair that still touches after the rebuild simply stays.
            leaveCollider(c, false);
            c.impl_->membership = Membership::Pending;
            pendingColliders.push_back(&c);
            break;
        case Membership::Out:
            if (c.isActiveAndEnabled()) addCollider(c);
            break;
    }
}

void WorldImpl::enterCollider(Collider& c) {
    ++changes;
    ColliderImpl& ci = *c.impl_;
    // Stays Out until everything has succeeded, so the early returns leave a state from which
    // refreshCollider can try again.
    ci.membership = Membership::Out;
    ShapeBuild build;
    // A mirrored object has a negative scale; shapes are built with positive sizes.
    build.scale = glm::abs(c.transform().lossyScale());
    c.buildShape(build);
    if (!build.shape) {
        engine.log().error(c.typeName() + " on '" + c.object().path() + "' has no shape: " + build.error);
        return;
    }
    RigidBody* body = bodyAbove(c);
    // A static-only shape can't join a moving compound. As a trigger it gets an object of its own
    // and is allowed.
    if (build.staticOnly && body && !c.isTrigger()) {
        engine.log().error(c.typeName() + " on '" + c.object().path() + "' is below the RigidBody on '" +
                           body->object().path() + "': it is static geometry only and was left out");
        return;
    }
    // Moving the build leaves the buffers of its vectors where they are, so the pointers Bullet
    // holds into them stay valid.
    ci.built = std::move(build);
    ci.built.shape->setUserPointer(&c);
    // Given on the first entry and kept through later ones.
    if (ci.serial == 0) ci.serial = nextSerial++;
    ci.body = body;
    const btTransform pose = objectPose(c) * ci.built.offset;
    if (body) {
        const btTransform bodyPose = objectPose(*body);
        // The collider's pose in the body's axes: with an unrotated body at x = 10 and the
        // collider at x = 12, it is x = 2.
        ci.localPose = bodyPose.inverse() * pose;
    }
    // Triggers and colliders without a body get their own collision object. A solid part of a body
    // only joins solids, and rebuildBody puts it into the compound.
    if (c.isTrigger() || !body) {
        ci.object = std::make_unique<btCollisionObject>();
        ci.object->setCollisionShape(ci.built.shape.get());
        ci.object->setWorldTransform(pose);
        ci.info = ObjectInfo{&c, body, c.isTrigger()};
        ci.object->setUserPointer(&ci.info);
        int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        // Overlaps are still found, but the solver does not push the objects apart.
        if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        ci.object->setCollisionFlags(flags);
        ci.object->setFriction(frictionOf(c.material().get()));
        ci.object->setRestitution(bouncinessOf(c.material().get()));
        int group = kGroupStatic;
        int mask = kMaskStatic;
        if (c.isTrigger() && body) {
            group = kGroupBodyTrigger;
            mask = kMaskBodyTrigger;
            ci.object->forceActivationState(DISABLE_DEACTIVATION);
            body->impl_->riders.push_back(&c);
        } else {
            if (c.isTrigger()) {
                group = kGroupStaticTrigger;
                mask = kMaskStaticTrigger;
            }
            // Bullet skips a pair when neither side is active, so resting static objects cost no
            // narrow-phase work among themselves. A trigger on a body moves with it and is kept
            // active instead.
            ci.object->forceActivationState(ISLAND_SLEEPING);
        }
        if (body) {
            // A trigger on a body moves with each step, and Bullet refreshes bounds only for
            // objects in its list.
            world->addCollisionObject(ci.object.get(), group, mask);
        } else {
            addStaticObject(*ci.object, group, mask);
        }
    } else {
        body->impl_->solids.push_back(&c);
        body->impl_->shapeDirty = true;
    }
    ci.membership = Membership::In;
    colliders.push_back(&c);
}

// Undoes enterCollider. With reportExits false the touching pairs are left in contacts, for a
// collider that is about to enter again.
void WorldImpl::leaveCollider(Collider& c, bool reportExits) {
    ColliderImpl& ci = *c.impl_;
    if (ci.membership != Membership::In) return;
    ++changes;
    if (reportExits) contacts.removeCollider(c);
    if (ci.membership != Membership::In) return;  // an exit callback took it out already
    if (ci.object) {
        removeObject(ci);
        ci.object.reset();
        if (ci.body) eraseValue(ci.body->impl_->riders, &c);
    } else if (ci.body) {
        BodyImpl& bi = *ci.body->impl_;
        // The compound must let go of the shape now; the body is rebuilt at the next flush.
        if (bi.inBulletWorld) world->removeRigidBody(bi.rigid.get());
        bi.inBulletWorld = false;
        bi.compound->removeChildShape(ci.built.shape.get());
        eraseValue(bi.solids, &c);
        bi.shapeDirty = true;
    }
    // Frees the shape and its buffers, which is possible only now that neither the broadphase nor
    // the compound refers to them.
    ci.built = ShapeBuild{};
    ci.body = nullptr;
    ci.membership = Membership::Out;
    eraseValue(colliders, &c);
    // A wheel's last hit may still name this collider, so it must not outlive it.
    updateWheelHits(c, true);
}

void WorldImpl::addStaticObject(btCollisionObject& object, int group, int mask) {
    // As btCollisionWorld::addCollisionObject places it in the broadphase,
    // but left out of the world's object list: Bullet walks that list several
    // times a step (kinematic states, bounds, islands), and on a street track
    // thousands of static colliders cost more there than the car's wheels.
    // Nothing in the step needs them in it: pairs, rays and sweeps find them
    // through the broadphase, and the solver takes any object it does not
    // know as fixed.
    btVector3 min, max;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), min, max);
    object.setBroadphaseHandle(broadphase->createProxy(min, max, object.getCollisionShape()->getShapeType(), &object,
                                                       group, mask, dispatcher.get()));
}

void WorldImpl::removeObject(ColliderImpl& ci) {
    btCollisionObject& object = *ci.object;
    // Mirrors enterCollider: objects with a body went in through the world, static ones only into
    // the broadphase.
    if (ci.body) {
        world->removeCollisionObject(&object);
        return;
    }
    if (btBroadphaseProxy* proxy = object.getBroadphaseHandle()) {
        // The cached pairs hold contact data for this object, so they are cleared before the proxy
        // goes.
        broadphase->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dispatcher.get());
        broadphase->destroyProxy(proxy, dispatcher.get());
        object.setBroadphaseHandle(nullptr);
    }
}

// When the collider has left, the whole hit is cleared and the wheel is no longer grounded;
// otherwise only the material pointer is renewed.
void WorldImpl::updateWheelHits(const Collider& c, bool left) {
    for (WheelPhysics* w : wheels) {
        if (w->hit_.collider != &c) continue;
        if (left) {
            w->hit_ = WheelHit{};
            w->grounded_ = false;
        } else {
            w->hit_.material = c.material().get();
        }
    }
}

void WorldImpl::addWheel(WheelPhysics& w) {
    // Adding the same wheel twice would give it two places in a solver.
    if (std::find(wheels.begin(), wheels.end(), &w) != wheels.end()) return;
    wheels.push_back(&w);
    wheelSolvers.clear();
    wheelsDirty = true;
}

void WorldImpl::removeWheel(WheelPhysics& w) {
    eraseValue(wheels, &w);
    w.body_ = nullptr;
    w.grounded_ = false;
    wheelSolvers.clear();
    wheelsDirty = true;
}

// Assigns each wheel to the nearest body above it and makes one solver for each body that has
// wheels. A wheel without a body is in no solver.
void WorldImpl::rebuildWheelSolvers() {
    wheelSolvers.clear();
    for (WheelPhysics* w : wheels) w->body_ = bodyAbove(*w);
    for (RigidBody* b : bodies) {
        std::vector<WheelPhysics*> own;
        for (WheelPhysics* w : wheels) {
            if (w->body_ == b) own.push_back(w);
        }
        if (!own.empty()) wheelSolvers.emplace_back(*b, std::move(own));
    }
    wheelsDirty = false;
}

// Brings Transforms into Bullet without a step. This is where static colliders that were moved get
// their new pose, since pushTransforms handles only bodies and their riders.
void WorldImpl::syncAll() {
    flush();
    ++changes;
    pushTransforms();
    for (Collider* c : colliders) {
        ColliderImpl& ci = *c->impl_;
        // Solid parts have no object of their own, and triggers on a body were placed by
        // pushTransforms.
        if (!ci.object || ci.body) continue;
        ci.object->setWorldTransform(objectPose(*c) * ci.built.offset);
        // Static objects are not in Bullet's list, so nothing else would update their bounds.
        world->updateSingleAabb(ci.object.get());
    }
}

}  // namespace detail

// PhysicsWorld ------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : EngineSystem(engine), impl_(std::make_unique<detail::WorldImpl>(engine, *this)) {}

// Defined here, where WorldImpl is a complete type, because unique_ptr needs that to delete it.
PhysicsWorld::~PhysicsWorld() = default;

glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::setGravity(const glm::vec3& gravity) {
    if (!detail::isFinite(gravity)) {
        engine_.log().error("PhysicsWorld::setGravity: non-finite gravity refused");
        return;
    }
    impl_->gravity = gravity;
    impl_->world->setGravity(detail::toBt(gravity));
    // Bodies ignore the world's gravity because of BT_DISABLE_WORLD_GRAVITY, so each one has to be
    // given the new value.
    for (RigidBody* b : impl_->bodies) impl_->applyBodySettings(*b);
}

void PhysicsWorld::syncTransforms() { impl_->syncAll(); }

int64_t PhysicsWorld::stepCount() const { return impl_->steps; }

// A caller can keep a cast result while this number stays the same. Rebuilds of the ignored body
// are taken off, as its own shape can't affect a cast that ignores it: 40 changes and 5 rebuilds,
// 2 of them its own, give 43, and one more of its own still gives 40 + 6 - 3 = 43.
uint64_t PhysicsWorld::queryRevision(const RigidBody* ignored) {
    impl_->flush();
    const uint64_t own = ignored && ignored->impl_ ? ignored->impl_->rebuilds : 0;
    return impl_->changes + impl_->rebuilds - own;
}
int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->colliders.size()); }

void PhysicsWorld::beginFrame() { impl_->flush(); }
void PhysicsWorld::physicsStep(float dt) { impl_->step(dt); }
// Runs once the step has returned, so code called from here can add or remove colliders without
// disturbing Bullet halfway through.
void PhysicsWorld::afterPhysicsStep() { impl_->contacts.dispatch(); }

}  // namespace cs
