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
constexpr std::size_t kRegions = 8;
// A ray's box must lie this far inside a region: far more than the rounding
// of the slab test, so no leaf just outside the region can count as crossed.
constexpr float kSlack = 0.01f;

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
                             btBroadphaseRayCallback& callback) {
    btVector3 rayMin = from;
    rayMin.setMin(to);
    btVector3 rayMax = from;
    rayMax.setMax(to);
    const btVector3 extent = rayMax - rayMin;
    // Also false for a NaN end point.
    const bool cacheable = extent.x() <= kLongestCached && extent.y() <= kLongestCached && extent.z() <= kLongestCached;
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
    if (!(now == state_)) {
        regions_.clear();
        state_ = now;
    }
    if (!fixed.m_root) return;
    const Region& region = regionFor(fixed, rayMin, rayMax);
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

StaticRayCache::Region& StaticRayCache::regionFor(const btDbvt& fixed, const btVector3& rayMin,
                                                  const btVector3& rayMax) {
    ++uses_;
    const btVector3 slack(kSlack, kSlack, kSlack);
    const btVector3 lo = rayMin - slack;
    const btVector3 hi = rayMax + slack;
    for (Region& r : regions_) {
        if (r.min.x() <= lo.x() && r.min.y() <= lo.y() && r.min.z() <= lo.z() && hi.x() <= r.max.x() &&
            hi.y() <= r.max.y() && hi.z() <= r.max.z()) {
            r.lastUse = uses_;
            return r;
        }
    }
    Region* region = nullptr;
    if (regions_.size() < kRegions) {
        region = &regions_.emplace_back();
    } else {
        region = &*std::min_element(regions_.begin(), regions_.end(),
                                    [](const Region& a, const Region& b) { return a.lastUse < b.lastUse; });
    }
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

}  // namespace cs::detail
