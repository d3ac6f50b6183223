#pragma once
// Short rays near the same place (wheel rays, the wheels' model placement)
// ask Bullet's broadphase the same question many times a second. Static
// geometry sits in the broadphase's fixed tree and does not move, so for a
// box around a place we keep the fixed tree's leaves that overlap it, in the
// tree's own depth-first order, and test a ray inside the box against those
// leaves only. The dynamic tree is still walked for every ray.
//
// The hits are the same as walking both trees: a leaf is reached by the tree
// walk exactly when the ray crosses its box (every parent box holds its
// children's, and the slab test only grows with the box), and the leaves are
// visited in the same order, dynamic tree first. Any change to the fixed tree
// (a leaf added, moved or removed, a rebalancing pass) drops every box.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace cs::detail {

// Bullet's broadphase, counting changes to its fixed tree that its counters
// do not show (a fixed leaf moved or removed).
struct Broadphase : btDbvtBroadphase {
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override {
        if (static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT) ++fixedChanges;
        btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    }
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
        if (static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT) ++fixedChanges;
        btDbvtBroadphase::destroyProxy(proxy, dispatcher);
    }
    void resetPool(btDispatcher* dispatcher) override {
        ++fixedChanges;
        btDbvtBroadphase::resetPool(dispatcher);
    }
    uint64_t fixedChanges = 0;
};

class StaticRayCache {
public:
    // Where a caller's ray was answered last time (a wheel casts near there
    // next step): tried first. Only a guess: a box is used only when it holds the ray.
    struct Hint {
        int region = -1;
        int meshRegion = -1;
    };

    // Walks the broadphase along from → to as btDbvtBroadphase::rayTest does,
    // calling callback.process for the same proxies in the same order.
    void rayTest(Broadphase& broadphase, const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                 Hint* hint = nullptr);

    // A ray against a static triangle mesh of a collision object at `pose`,
    // as btCollisionWorld::rayTestSingle tests it: every triangle Bullet's
    // tree walk would hand to `triangles` (whose m_from and m_to are the ray
    // in the mesh's frame), in the walk's order, taken from the mesh's leaves
    // kept for a box around the ray. False when the mesh is not one this
    // handles (the caller then asks Bullet).
    bool meshRayTest(const btBvhTriangleMeshShape& mesh, btTriangleRaycastCallback& triangles, Hint* hint = nullptr);

    // How many boxes were filled from the fixed tree and from meshes (for tests).
    int64_t fills() const { return fills_; }

private:
    struct Region {
        btVector3 min, max;
        std::vector<const btDbvtNode*> leaves;  // fixed-tree leaves overlapping the box, in walk order
        uint64_t lastUse = 0;
    };
    struct TreeState {
        uint64_t changes = 0;
        const btDbvtNode* root = nullptr;
        int leaves = 0;
        unsigned opath = 0;
        bool operator==(const TreeState&) const = default;
    };

    Region& regionFor(const btDbvt& fixed, const btVector3& rayMin, const btVector3& rayMax, int& hint);

    // A mesh leaf as the ray test reads it: its quantized box, that box in
    // the mesh's frame (as the tree walk unquantizes it) and its triangle.
    struct MeshLeaf {
        btVector3 bounds[2];
        unsigned short qmin[3], qmax[3];
        int triangleIndex;
        int partId;
        bool sameBoxAsPrevious;  // a grid's two triangles of a cell share a box: tested once
    };
    // A mesh's leaves (in array order) whose quantized box overlaps a box, in the mesh's frame.
    struct MeshRegion {
        btVector3 min, max;
        unsigned short qmin[3], qmax[3];
        std::vector<MeshLeaf> leaves;
        uint64_t lastUse = 0;
    };
    const MeshRegion& meshRegionFor(const btQuantizedBvh& bvh, std::vector<MeshRegion>& regions,
                                    const btVector3& rayMin, const btVector3& rayMax, int& hint);

    std::vector<Region> regions_;
    // Meshes are static and live in the fixed tree: their boxes go with it.
    std::unordered_map<const btBvhTriangleMeshShape*, std::vector<MeshRegion>> meshRegions_;
    TreeState state_;
    uint64_t uses_ = 0;
    int lastRegion_ = -1;      // the box used last, tried after the caller's hint
    int lastMeshRegion_ = -1;
    int64_t fills_ = 0;
    btAlignedObjectArray<const btDbvtNode*> stack_;
    std::vector<const btDbvtNode*> walk_;
};

}  // namespace cs::detail
