/*
 * Answers rays from kept lists of tree leaves instead of walking the fixed tree, or a mesh's
 * triangle tree, each time. rayTest walks the moving tree, drops stale boxes, then tests the
 * leaves that regionFor returns; meshRayTest does the like for one mesh's triangles through
 * meshRegionFor. Both look a box up with findRegion and, on a miss, take a slot from freeRegion
 * and refill it. Only rayTest compares the tree's state, so meshRayTest relies on a rayTest having
 * seen the latest change.
 */
#include "engine/physics/StaticRayCache_internal.h"

#include <LinearMath/btAabbUtil2.h>

#include <algorithm>

namespace cs::detail {

namespace {

// Room around a ray's box: a car moves less than this between refills at any
// speed it reaches in a few steps, and its four wheels share one box.
constexpr float kMargin = 4.0f;
// Longer rays (a camera's, a query across the track) walk the trees.
constexpr float kLongestCached = 20.0f;
constexpr std::size_t kRegions = 64;
// Around a ray in a mesh: smaller, as every triangle in the box is looked at.
constexpr float kMeshMargin = 2.0f;
// A ray's box must lie this far inside a region: far more than the rounding
// of the slab test, so no leaf just outside the region can count as crossed.
constexpr float kSlack = 0.01f;

// Lets the moving tree's walk and the kept leaves report alike: a leaf's data is its broadphase
// proxy.
struct LeafTester : btDbvt::ICollide {
    explicit LeafTester(btBroadphaseRayCallback& c) : callback(c) {}
    void Process(const btDbvtNode* leaf) override { callback.process(static_cast<btBroadphaseProxy*>(leaf->data)); }
    btBroadphaseRayCallback& callback;
};

bool overlaps(const btDbvtVolume& v, const btVector3& min, const btVector3& max) {
    const btVector3& a = v.Mins();
    const btVector3& b = v.Maxs();
    return a.x() <= max.x() && a.y() <= max.y() && a.z() <= max.z() && b.x() >= min.x() && b.y() >= min.y() &&
           b.z() >= min.z();
}

}  // namespace

void StaticRayCache::rayTest(Broadphase& broadphase, const btVector3& from, const btVector3& to,
                             btBroadphaseRayCallback& callback, Hint* hint) {
    btVector3 rayMin = from;
    rayMin.setMin(to);
    btVector3 rayMax = from;
    rayMax.setMax(to);
    const btVector3 extent = rayMax - rayMin;
    // Also false for a NaN end point.
    const bool cacheable = extent.x() <= kLongestCached && extent.y() <= kLongestCached && extent.z() <= kLongestCached;
    // The limit holds per axis, not along the ray: one spanning 20 m on all three axes, about 34.6
    // m long, is still cached.
    if (!cacheable) {
        broadphase.rayTest(from, to, callback);
        return;
    }
    const btVector3 zero(0, 0, 0);
    LeafTester tester(callback);
    btDbvt& moving = broadphase.m_sets[btDbvtBroadphase::DYNAMIC_SET];
    moving.rayTestInternal(moving.m_root, from, to, callback.m_rayDirectionInverse, callback.m_signs,
                           callback.m_lambda_max, zero, zero, stack_, tester);

    const btDbvt& fixed = broadphase.m_sets[btDbvtBroadphase::FIXED_SET];
    const TreeState now{broadphase.fixedChanges, fixed.m_root, fixed.m_leaves, fixed.m_opath};
    // The boxes hold raw node pointers, so once the tree differs they must go before any is read.
    // fixedChanges shows moves and removals; the root, leaf count and m_opath show insertions and
    // rebalancing.
    if (!(now == state_)) {
        regions_.clear();
        meshRegions_.clear();
        state_ = now;
    }
    // regionFor reads the root without a check, so an empty fixed tree ends here, after the moving
    // tree has had its turn.
    if (!fixed.m_root) return;
    int unhinted = -1;
    // This refers into regions_, which a nested rayTest could refill, grow or clear, so the
    // callback must not start one on this cache.
    const Region& region = regionFor(fixed, rayMin, rayMax, hint ? hint->region : unhinted);
    btVector3 bounds[2];
    for (const btDbvtNode* leaf : region.leaves) {
        // The tree walk's own test, on the leaf's box.
        bounds[0] = leaf->volume.Mins() - zero;
        bounds[1] = leaf->volume.Maxs() - zero;
        btScalar tmin = 1.0f;
        if (btRayAabb2(from, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin, 0.0f,
                       callback.m_lambda_max)) {
            tester.Process(leaf);
        }
    }
}

// The index of a box in `regions` that holds lo..hi: the caller's hint,
// then the box used last, then any; -1 when none does.
template <typename R>
int findRegion(const std::vector<R>& regions, const btVector3& lo, const btVector3& hi, int hint, int last) {
    // Hints can outlive a clear or a refill and then point past the end or at another box. The
    // range check and the containment test turn a stale index into a wasted guess rather than a
    // wrong answer.
    auto holds = [&](int i) {
        if (i < 0 || i >= static_cast<int>(regions.size())) return false;
        const R& r = regions[static_cast<std::size_t>(i)];
        return r.min.x() <= lo.x() && r.min.y() <= lo.y() && r.min.z() <= lo.z() && hi.x() <= r.max.x() &&
               hi.y() <= r.max.y() && hi.z() <= r.max.z();
    };
    if (holds(hint)) return hint;
    if (holds(last)) return last;
    for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
        if (holds(i)) return i;
    }
    return -1;
}

// A box to fill: a new one while there is room, else the least recently used.
template <typename R>
int freeRegion(std::vector<R>& regions) {
    if (regions.size() < kRegions) {
        regions.emplace_back();
        return static_cast<int>(regions.size()) - 1;
    }
    // Each lookup stamps its box from a rising counter, so the smallest stamp marks the box idle
    // longest.
    return static_cast<int>(std::min_element(regions.begin(), regions.end(),
                                             [](const R& a, const R& b) { return a.lastUse < b.lastUse; }) -
                            regions.begin());
}

// Finds or fills the box for a ray and stores its index in the hint and lastRegion_. A ray
// spanning x 10 to 12 fills a box from 6 to 16; a later one reaching 15.98 can reuse it, but one
// reaching 15.995 cannot, as the slack takes it past 16.
StaticRayCache::Region& StaticRayCache::regionFor(const btDbvt& fixed, const btVector3& rayMin,
                                                  const btVector3& rayMax, int& hint) {
    ++uses_;
    const btVector3 slack(kSlack, kSlack, kSlack);
    int index = findRegion(regions_, rayMin - slack, rayMax + slack, hint, lastRegion_);
    if (index >= 0) {
        hint = lastRegion_ = index;
        regions_[static_cast<std::size_t>(index)].lastUse = uses_;
        return regions_[static_cast<std::size_t>(index)];
    }
    index = freeRegion(regions_);
    hint = lastRegion_ = index;
    Region* region = &regions_[static_cast<std::size_t>(index)];
    const btVector3 margin(kMargin, kMargin, kMargin);
    region->min = rayMin - margin;
    region->max = rayMax + margin;
    region->lastUse = uses_;
    region->leaves.clear();
    // Depth first, second child first, as the ray walk goes.
    walk_.clear();
    walk_.push_back(fixed.m_root);
    while (!walk_.empty()) {
        const btDbvtNode* node = walk_.back();
        walk_.pop_back();
        if (!overlaps(node->volume, region->min, region->max)) continue;
        if (node->isinternal()) {
            walk_.push_back(node->childs[0]);
            walk_.push_back(node->childs[1]);
        } else {
            region->leaves.push_back(node);
        }
    }
    ++fills_;
    return *region;
}

bool StaticRayCache::meshRayTest(const btBvhTriangleMeshShape& shape, btTriangleRaycastCallback& triangles, Hint* hint) {
    auto& mesh = const_cast<btBvhTriangleMeshShape&>(shape);
    const btOptimizedBvh* bvh = mesh.getOptimizedBvh();
    if (!bvh || !const_cast<btOptimizedBvh*>(bvh)->isQuantized()) return false;
    const btStridingMeshInterface* triangleData = mesh.getMeshInterface();
    // The vertex and index bases fetched below belong to part 0 alone, so a mesh of several parts
    // is declined.
    if (!triangleData || triangleData->getNumSubParts() != 1) return false;
    const unsigned char* vertexBase = nullptr;
    const unsigned char* indexBase = nullptr;
    int vertexCount = 0, faceCount = 0, vertexStride = 0, indexStride = 0;
    PHY_ScalarType vertexType, indexType;
    triangleData->getLockedReadOnlyVertexIndexBase(&vertexBase, vertexCount, vertexType, vertexStride, &indexBase,
                                                   indexStride, faceCount, indexType, 0);
    // The casts below read corners as int and vertices as float. The unlock at the end runs for
    // other types too, to pair with the lock above.
    const bool handled = vertexType == PHY_FLOAT && indexType == PHY_INTEGER;
    if (handled) {
        const btVector3 from = triangles.m_from;
        const btVector3 to = triangles.m_to;
        // The ray as the quantized tree walk sets it up.
        btVector3 direction = to - from;
        direction.safeNormalize();
        // The ray's length, taken before the next line turns direction into reciprocals. From (0,
        // 2, 0) to (0, -1, 0) it is 3, the reciprocals are (large, -1, large) and sign is {0, 1,
        // 0}.
        const btScalar lambdaMax = direction.dot(to - from);
        for (int i = 0; i < 3; ++i) direction[i] = direction[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[i];
        unsigned int sign[3] = {direction[0] < 0.0f, direction[1] < 0.0f, direction[2] < 0.0f};
        btVector3 rayMin = from;
        btVector3 rayMax = from;
        rayMin.setMin(to);
        rayMax.setMax(to);
        unsigned short qmin[3], qmax[3];
        // Rounding goes outward, low corner down and high corner up, so the integer test below
        // loses no leaf to rounding.
        bvh->quantizeWithClamp(qmin, rayMin, 0);
        bvh->quantizeWithClamp(qmax, rayMax, 1);
        int unhinted = -1;
        const MeshRegion& region = meshRegionFor(*bvh, meshRegions_[&shape], rayMin, rayMax, hint ? hint->meshRegion : unhinted);
        const btVector3& scaling = triangleData->getScaling();
        btVector3 triangle[3];
        // Carries over from one leaf to the next. A region's first leaf is never marked
        // sameBoxAsPrevious, so this is set before it is read.
        bool crossed = false;
        for (const MeshLeaf& leaf : region.leaves) {
            // The same box gives the same answer as the leaf before.
            if (!leaf.sameBoxAsPrevious) {
                btScalar param = 1.0f;
                crossed = testQuantizedAabbAgainstQuantizedAabb(qmin, qmax, leaf.qmin, leaf.qmax) &&
                          btRayAabb2(from, direction, sign, leaf.bounds, param, 0.0f, lambdaMax);
            }
            if (!crossed) continue;
            const int triangleIndex = leaf.triangleIndex;
            // Strides are in bytes: with an index stride of 12, triangle 5 starts at byte 60; with
            // a vertex stride of 16, vertex 7 starts at byte 112.
            const auto* corners = reinterpret_cast<const int*>(indexBase + triangleIndex * indexStride);
            for (int j = 2; j >= 0; --j) {
                const auto* v = reinterpret_cast<const float*>(vertexBase + corners[j] * vertexStride);
                triangle[j] = btVector3(v[0] * scaling.getX(), v[1] * scaling.getY(), v[2] * scaling.getZ());
            }
            triangles.processTriangle(triangle, leaf.partId, triangleIndex);
        }
    }
    triangleData->unLockReadOnlyVertexBase(0);
    // False here means no triangle was passed on, so asking Bullet afterwards reports nothing
    // twice.
    return handled;
}

// Works as regionFor does, on one mesh's own list. lastMeshRegion_ is shared by all meshes, so it
// may hold an index from another mesh's list; findRegion checks it against this one.
const StaticRayCache::MeshRegion& StaticRayCache::meshRegionFor(const btQuantizedBvh& bvh,
                                                                std::vector<MeshRegion>& regions,
                                                                const btVector3& rayMin, const btVector3& rayMax,
                                                                int& hint) {
    ++uses_;
    // Quantized boxes: a ray inside the box's bounds is inside its quantized box.
    int index = findRegion(regions, rayMin, rayMax, hint, lastMeshRegion_);
    if (index >= 0) {
        hint = lastMeshRegion_ = index;
        regions[static_cast<std::size_t>(index)].lastUse = uses_;
        return regions[static_cast<std::size_t>(index)];
    }
    index = freeRegion(regions);
    hint = lastMeshRegion_ = index;
    MeshRegion* region = &regions[static_cast<std::size_t>(index)];
    const btVector3 margin(kMeshMargin, kMeshMargin, kMeshMargin);
    region->min = rayMin - margin;
    region->max = rayMax + margin;
    region->lastUse = uses_;
    bvh.quantizeWithClamp(region->qmin, region->min, 0);
    bvh.quantizeWithClamp(region->qmax, region->max, 1);
    region->leaves.clear();
    // The stackless tree: a node that misses skips its subtree by its escape index.
    const auto& nodes = const_cast<btQuantizedBvh&>(bvh).getQuantizedNodeArray();
    // The root's escape index spans the whole tree and so gives the node count. A leaf keeps its
    // triangle in that field instead, so a tree of one leaf is handled apart.
    const int end = nodes.size() == 0 ? 0 : (nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex());
    for (int i = 0; i < end;) {
        const btQuantizedBvhNode& node = nodes[i];
        const bool overlap =
            testQuantizedAabbAgainstQuantizedAabb(region->qmin, region->qmax, node.m_quantizedAabbMin, node.m_quantizedAabbMax);
        if (node.isLeafNode()) {
            if (overlap) {
                MeshLeaf& leaf = region->leaves.emplace_back();
                leaf.bounds[0] = bvh.unQuantize(node.m_quantizedAabbMin);
                leaf.bounds[1] = bvh.unQuantize(node.m_quantizedAabbMax);
                std::copy_n(node.m_quantizedAabbMin, 3, leaf.qmin);
                std::copy_n(node.m_quantizedAabbMax, 3, leaf.qmax);
                leaf.triangleIndex = node.getTriangleIndex();
                leaf.partId = node.getPartId();
                // The count already includes the new leaf, so count - 2 is the one kept before it,
                // whose answer the ray loop will reuse.
                const std::size_t count = region->leaves.size();
                const MeshLeaf* previous = count > 1 ? &region->leaves[count - 2] : nullptr;
                leaf.sameBoxAsPrevious = previous && std::equal(leaf.qmin, leaf.qmin + 3, previous->qmin) &&
                                         std::equal(leaf.qmax, leaf.qmax + 3, previous->qmax);
            }
            ++i;
        } else {
            // An overlap steps into the first child; a miss jumps the subtree. If node 1 holds
            // leaves 2 and 3, a miss there adds its escape index 3 and lands on node 4.
            i += overlap ? 1 : node.getEscapeIndex();
        }
    }
    ++fills_;
    return *region;
}

}  // namespace cs::detail
