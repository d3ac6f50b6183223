// Ray, line and sphere casts against the world, and the shared ray test the
// wheels use for their suspension.

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorld_internal.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace cs {

namespace detail {

namespace {

// The broadphase test every query shares: solid groups (and triggers when
// asked), not the ignored body, static and trigger colliders on the mask's
// layers. Body parts are checked one by one when hit.
bool acceptsObject(const btBroadphaseProxy* proxy, LayerMask mask, const QueryFilter& filter) {
    // rebuildBody adds such a body with mask 0, which keeps its placeholder sphere out of all
    // queries.
    if (proxy->m_collisionFilterMask == 0) return false;  // a body without colliders
    const int groups = filter.hitTriggers ? (kMaskSolid | kGroupStaticTrigger | kGroupBodyTrigger) : kMaskSolid;
    if (!(proxy->m_collisionFilterGroup & groups)) return false;
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    auto* info = static_cast<const ObjectInfo*>(object->getUserPointer());
    if (!info) return false;
    if (filter.ignoreBody && info->body == filter.ignoreBody) return false;
    // A rigid body's info has no collider, so its compound passes here whatever the layers of its
    // parts; acceptsCollider sorts those out later. With kAllLayers the test is skipped, so a
    // layer outside 0..31, whose layerBit is 0, can still be hit.
    if (mask != kAllLayers && info->collider && !layerInMask(info->collider->object().layer, mask)) return false;
    return true;
}

bool acceptsCollider(const Collider* c, LayerMask mask) {
    return c && (mask == kAllLayers || layerInMask(c->object().layer, mask));
}

// Exact ray tests against our primitive shapes in their own frame, on the
// segment p(t) = o + t d, t in 0..tMax. Bullet's general convex ray cast
// misses or flips the normal on very large boxes (a floor a kilometre long),
// and these are cheaper. A ray that starts inside a shape does not hit it.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& half, float tMax, float& t, btVector3& n) {
    // Slab method: each axis gives the range of t in which the ray is between its two faces. enter
    // keeps the latest entry, exit the earliest exit, and the ray misses once enter passes exit.
    // With half 1, o.x = -3 and d.x = 4 the x range is 0.5 to 1; it is entered through the -x
    // face, so the sign is -1 and the normal points back along the ray.
    float enter = 0.0f;
    float exit = tMax;
    int axis = -1;
    float sign = 0.0f;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces, so there is nothing to divide by: the axis either rules
        // the ray out or sets no limit.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        float t1 = (-half[i] - o[i]) / d[i];
        float t2 = (half[i] - o[i]) / d[i];
        float s = -1.0f;  // entering through the -half face
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1.0f;
        }
        // A face still ahead of the origin, or right at it, means the ray does not start inside.
        if (t1 >= 0.0f) inside = false;
        // The second condition lets a ray that starts exactly on a face (t1 = 0, not above enter)
        // still record an axis, and with it a normal.
        if (t1 > enter || (axis < 0 && t1 >= 0.0f)) {
            enter = t1;
            axis = i;
            sign = s;
        }
        exit = std::min(exit, t2);
        if (enter > exit) return false;
    }
    if (inside || axis < 0 || enter > tMax) return false;
    t = enter;
    n = btVector3(0, 0, 0);
    n[axis] = sign;
    return true;
}

bool raySphere(const btVector3& o, const btVector3& d, float radius, float tMax, float& t, btVector3& n) {
    // |o + t d|² = r²: a t² + b t + c = 0 with a = d·d, b = 2 o·d, c = o·o - r².
    const float a = d.dot(d);
    const float b = 2.0f * o.dot(d);
    const float c = o.dot(o) - radius * radius;
    // c <= 0 means the origin is in or on the sphere. A zero-length ray has a = 0, which would
    // divide by zero below.
    if (c <= 0.0f || a <= 0.0f) return false;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return false;
    // The smaller root is the entry point. For o = (-3, 0, 0), d = (4, 0, 0) and radius 1: a = 16,
    // b = -24, c = 8, disc = 64, so hit = (24 - 8) / 32 = 0.5.
    const float hit = (-b - std::sqrt(disc)) / (2.0f * a);
    if (hit < 0.0f || hit > tMax) return false;
    t = hit;
    n = (o + d * hit) / radius;
    return true;
}

// Tries the side first and then both caps, with best as the running limit, so the nearest hit
// wins. t and n are written only when something was hit.
bool rayCapsule(const btVector3& o, const btVector3& d, float radius, float halfHeight, int axis, float tMax, float& t,
                btVector3& n) {
    // Outside test: distance from o to the core segment.
    btVector3 core(0, 0, 0);
    // Clamping gives the nearest core point: with halfHeight 1, an origin at 3 along the axis is
    // measured from the point at 1.
    core[axis] = std::clamp(o[axis], -halfHeight, halfHeight);
    if ((o - core).length2() <= radius * radius) return false;
    bool found = false;
    float best = tMax;
    // The side: an infinite cylinder about the axis, kept where it lies between the caps.
    btVector3 o2 = o;
    btVector3 d2 = d;
    // Without the axis component the side becomes a circle test in the plane across the axis.
    o2[axis] = 0.0f;
    d2[axis] = 0.0f;
    const float a = d2.dot(d2);
    // A ray along the axis has no direction left in that plane and can reach only the caps.
    if (a > 1e-12f) {
        const float b = 2.0f * o2.dot(d2);
        const float c = o2.dot(o2) - radius * radius;
        const float disc = b * b - 4.0f * a * c;
        // c > 0 means the origin is outside the infinite cylinder. An origin within it but beyond
        // a cap can enter only through a cap.
        if (disc >= 0.0f && c > 0.0f) {
            const float hit = (-b - std::sqrt(disc)) / (2.0f * a);
            const float along = o[axis] + d[axis] * hit;
            if (hit >= 0.0f && hit <= best && along >= -halfHeight && along <= halfHeight) {
                best = hit;
                n = (o2 + d2 * hit) / radius;
                found = true;
            }
        }
    }
    // The caps: spheres at both ends of the core.
    for (float end : {-halfHeight, halfHeight}) {
        btVector3 centre(0, 0, 0);
        centre[axis] = end;
        float hit;
        btVector3 normal;
        // Half of each cap sphere lies within the capsule. A ray that reaches that half from
        // outside has already entered the capsule at a smaller t, so keeping the smallest t
        // discards such hits.
        if (raySphere(o - centre, d, radius, best, hit, normal) && hit < best) {
            best = hit;
            n = normal;
            found = true;
        }
    }
    if (found) t = best;
    return found;
}

// Concave shapes (meshes, height fields) go through Bullet's own triangle ray test.
struct TriangleRayResult : btCollisionWorld::RayResultCallback {
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // Storing the object is what makes hasHit() true, and the lowered fraction keeps triangles
        // further away from being reported.
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        triangleIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
    btVector3 normal{0, 0, 0};
    int triangleIndex = -1;
};

// Bullet's own bridge from a mesh's triangles to a ray result, for the
// triangles StaticRayCache hands over: the normal turned into world axes.
struct MeshTriangleHits : btTriangleRaycastCallback {
    MeshTriangleHits(const btVector3& f, const btVector3& t, unsigned int flags, btCollisionWorld::RayResultCallback& r,
                     const btCollisionObject* o, const btTransform& p)
        : btTriangleRaycastCallback(f, t, flags), results(r), object(o), pose(p) {}
    // Bullet calls this for a triangle closer than m_hitFraction and takes the returned fraction
    // as the new limit. info lives only for this call, so the receiver must copy what it wants
    // from it, as TriangleRayResult does with the index.
    btScalar reportHit(const btVector3& normalLocal, btScalar fraction, int partId, int triangleIndex) override {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = partId;
        info.m_triangleIndex = triangleIndex;
        const btVector3 normalWorld = pose.getBasis() * normalLocal;
        btCollisionWorld::LocalRayResult hit(object, &info, normalWorld, fraction);
        return results.addSingleResult(hit, true);
    }
    // Borrowed like object and pose below: testShape keeps them alive for the length of one mesh
    // test.
    btCollisionWorld::RayResultCallback& results;
    const btCollisionObject* object;
    const btTransform& pose;
};

// Walks the broadphase along the ray and keeps the closest accepted hit.
struct RayCaster : btBroadphaseRayCallback {
    RayCaster(const btVector3& f, const btVector3& t, LayerMask m, const QueryFilter& q, StaticRayCache& c,
              StaticRayCache::Hint* h)
        : from(f), to(t), mask(m), filter(q), cache(c), hint(h) {
        btVector3 dir = to - from;
        const float length = dir.length();
        // A zero-length ray gets some unit direction, since dividing by its length would give NaN.
        dir = length > 0.0f ? dir / length : btVector3(0, -1, 0);
        for (int i = 0; i < 3; ++i) {
            // A large number stands for the infinite inverse of a direction component that is
            // zero.
            m_rayDirectionInverse[i] = dir[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        // In units of length, because dir is normalised, while result.fraction runs from 0 to 1
        // over the whole segment.
        m_lambda_max = length;
    }

    // Returns true on every path: a hit only lowers result.fraction, and an object visited later
    // may still be closer.
    bool process(const btBroadphaseProxy* proxy) override {
        if (!acceptsObject(proxy, mask, filter)) return true;
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const btCollisionShape* shape = object->getCollisionShape();
        if (shape->isCompound()) {
            auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                auto* child = compound->getChildShape(i);
                // enterCollider put the Collider into the shape's user pointer, so each part of a
                // body is checked on its own layer.
                auto* c = static_cast<Collider*>(child->getUserPointer());
                if (!acceptsCollider(c, mask)) continue;
                testShape(object, child, object->getWorldTransform() * compound->getChildTransform(i), c);
            }
        } else {
            auto* c = static_cast<Collider*>(shape->getUserPointer());
            if (acceptsCollider(c, mask)) testShape(object, shape, object->getWorldTransform(), c);
        }
        return true;
    }

    // Tests one shape and keeps the hit if it beats result.fraction. Boxes, spheres and capsules
    // use the tests above in the shape's own frame; everything else goes to Bullet. All branches
    // measure t as a fraction of from..to, so their results compare directly.
    void testShape(const btCollisionObject* object, const btCollisionShape* shape, const btTransform& pose, Collider* c) {
        float t = 0.0f;
        btVector3 n;
        bool hit = false;
        // The ray in the shape's frame, for our primitives.
        auto origin = [&] { return pose.invXform(from); };
        // Left unnormalised so that t stays a fraction of the segment. The basis is a pure
        // rotation, so its transpose is its inverse.
        auto direction = [&] { return pose.getBasis().transpose() * (to - from); };
        switch (shape->getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
                // Bullet stores a box's half extents less the collision margin; the ray needs the
                // full size.
                hit = rayBox(origin(), direction(), static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(),
                             result.fraction, t, n);
                break;
            case SPHERE_SHAPE_PROXYTYPE:
                hit = raySphere(origin(), direction(), static_cast<const btSphereShape*>(shape)->getRadius(),
                                result.fraction, t, n);
                break;
            case CAPSULE_SHAPE_PROXYTYPE: {
                auto* capsule = static_cast<const btCapsuleShape*>(shape);
                hit = rayCapsule(origin(), direction(), capsule->getRadius(), capsule->getHalfHeight(),
                                 capsule->getUpAxis(), result.fraction, t, n);
                break;
            }
            default: {
                TriangleRayResult r;
                r.m_closestHitFraction = result.fraction;
                bool done = false;
                if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
                    // As rayTestSingle does for such a mesh, with the triangles taken from the cache.
                    const btTransform toObject = pose.inverse();
                    MeshTriangleHits hits(toObject * from, toObject * to, r.m_flags, r, object, pose);
                    // The callback starts with a limit of 1; lowering it to the best hit so far
                    // skips triangles behind that hit.
                    hits.m_hitFraction = r.m_closestHitFraction;
                    // When this returns false the mesh was not tested here, and Bullet's own test
                    // below takes over.
                    done = cache.meshRayTest(*static_cast<const btBvhTriangleMeshShape*>(shape), hits, hint);
                }
                if (!done) {
                    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                                    btTransform(btQuaternion::getIdentity(), to),
                                                    const_cast<btCollisionObject*>(object), shape, pose, r);
                }
                if (r.hasHit() && r.m_closestHitFraction < result.fraction) {
                    result.fraction = r.m_closestHitFraction;
                    result.normal = toGlm(r.normal);
                    result.object = object;
                    result.collider = c;
                    result.triangleIndex = r.triangleIndex;
                }
                // This branch has stored its result already, with a normal that is in world axes,
                // so it must not reach the code after the switch.
                return;
            }
        }
        if (!hit || t >= result.fraction) return;
        result.fraction = t;
        result.normal = toGlm(pose.getBasis() * n);
        result.object = object;
        result.collider = c;
        result.triangleIndex = -1;
    }

    btVector3 from;
    btVector3 to;
    LayerMask mask;
    // The filter and the cache are held by reference, so a caster must not outlive the call that
    // made it.
    const QueryFilter& filter;
    StaticRayCache& cache;
    StaticRayCache::Hint* hint;
    RayResult result;
};

// Keeps the closest accepted hit of a sweep. Whole objects are filtered in needsCollision; the
// parts of a body can only be judged once one is hit, in addSingleResult.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(LayerMask m, const QueryFilter& f) : mask(m), filter(f) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return acceptsObject(proxy, mask, filter); }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // For a compound Bullet passes the child's index in this field, for a mesh the triangle's.
        // colliderOf uses it only for compounds, and the value kept below is -1 for them, so a
        // child index is not taken for a triangle.
        const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = colliderOf(r.m_hitCollisionObject, index);
        // Returning the unchanged fraction refuses the part without shortening the sweep, so
        // something behind it can still be hit.
        if (!acceptsCollider(c, mask)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        fraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        collider = c;
        triangleIndex = r.m_hitCollisionObject->getCollisionShape()->isCompound() ? -1 : index;
        // Bullet reports the sweep's hit point in world space.
        point = toGlm(r.m_hitPointLocal);
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        normal = toGlm(n);
        return r.m_hitFraction;
    }

    LayerMask mask;
    const QueryFilter& filter;
    float fraction = 1.0f;
    const btCollisionObject* object = nullptr;
    Collider* collider = nullptr;
    int triangleIndex = -1;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

// c must not be null; both casts store a collider only after acceptsCollider has passed it. The
// pointers put into hit are borrowed.
void fillHit(RaycastHit& hit, const glm::vec3& point, const glm::vec3& normal, float distance, Collider* c,
             int triangleIndex) {
    hit.point = point;
    // A zero normal is passed on as it is, because normalising it would give NaN.
    hit.normal = glm::length(normal) > 0.0f ? glm::normalize(normal) : normal;
    hit.distance = distance;
    hit.collider = c;
    hit.rigidbody = c->attachedRigidbody();
    hit.material = c->material().get();
    hit.triangleIndex = triangleIndex;
}

// The limit is on the squared length, so a direction must be longer than 1e-6 to be normalised
// afterwards.
bool validCast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance) {
    return isFinite(origin) && isFinite(direction) && std::isfinite(maxDistance) && maxDistance > 0.0f &&
           glm::dot(direction, direction) > 1e-12f;
}

}  // namespace

// Leaves out untouched on a miss. It does not flush queued changes; raycast does that before
// calling.
bool castRay(const WorldImpl& world, const btVector3& from, const btVector3& to, LayerMask mask,
             const QueryFilter& filter, RayResult& out, StaticRayCache::Hint* hint) {
    RayCaster caster(from, to, mask, filter, world.staticRays, hint);
    caster.result.fraction = 1.0f;
    world.staticRays.rayTest(*world.broadphase, from, to, caster, hint);
    if (!caster.result.object) return false;
    out = caster.result;
    return true;
}

}  // namespace detail

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, LayerMask layerMask,
                           RaycastHit& hit, const QueryFilter& filter) {
    if (!detail::validCast(origin, direction, maxDistance)) return false;
    // Queued colliders and bodies with a changed shape must be in the broadphase before anything
    // is cast.
    impl_->flush();
    const glm::vec3 dir = glm::normalize(direction);
    // With a unit direction a fraction converts straight to a distance: 0.25 of a 20 m ray is 5 m.
    const glm::vec3 end = origin + dir * maxDistance;
    detail::RayResult r;
    if (!detail::castRay(*impl_, detail::toBt(origin), detail::toBt(end), layerMask, filter, r)) return false;
    detail::fillHit(hit, origin + dir * (maxDistance * r.fraction), r.normal, maxDistance * r.fraction, r.collider,
                    r.triangleIndex);
    return true;
}

bool PhysicsWorld::linecast(const glm::vec3& a, const glm::vec3& b, LayerMask layerMask, RaycastHit& hit,
                            const QueryFilter& filter) {
    // When a and b coincide the length is 0, which validCast refuses, so the result is false and
    // nothing is divided by zero.
    return raycast(a, b - a, glm::length(b - a), layerMask, hit, filter);
}

bool PhysicsWorld::sphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, float maxDistance,
                              LayerMask layerMask, RaycastHit& hit, const QueryFilter& filter) {
    if (!detail::validCast(origin, direction, maxDistance) || !std::isfinite(radius) || radius <= 0.0f) return false;
    impl_->flush();
    const glm::vec3 dir = glm::normalize(direction);
    btSphereShape sphere(radius);
    const btTransform from(btQuaternion::getIdentity(), detail::toBt(origin));
    const btTransform to(btQuaternion::getIdentity(), detail::toBt(origin + dir * maxDistance));
    detail::SweepCallback cb(layerMask, filter);
    impl_->world->convexSweepTest(&sphere, from, to, cb, 0.0f);
    if (!cb.object) return false;
    // The distance is how far the sphere's centre travelled, while the point is where its surface
    // touched.
    detail::fillHit(hit, cb.point, cb.normal, maxDistance * cb.fraction, cb.collider, cb.triangleIndex);
    return true;
}

}  // namespace cs
