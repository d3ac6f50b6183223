/*
 * Turns a box's edge lengths and centre offset into a Bullet box shape, its offset and its volume.
 * A new size goes through shapeChanged(), and buildShape() reports an unusable size in build.error
 * and leaves build.shape unset.
 */
#include "engine/physics/BoxCollider.h"

#include "engine/physics/PhysicsWorld_internal.h"

#include <algorithm>

namespace cs {

void BoxCollider::setSize(const glm::vec3& size) {
    size_ = size;
    shapeChanged();
}

void BoxCollider::buildShape(detail::ShapeBuild& build) const {
    const glm::vec3 half = 0.5f * glm::abs(size_) * build.scale;
    // Written as a negated test so that a NaN half extent fails it too.
    if (!(half.x > 0.0f && half.y > 0.0f && half.z > 0.0f) || !detail::isFinite(half)) {
        build.error = "the size must be positive and finite";
        return;
    }
    auto box = std::make_unique<btBoxShape>(detail::toBt(half));
    // Bullet rounds box corners by the margin; keep it small against thin boxes.
    box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
    build.shape = std::move(box);
    build.offset.setOrigin(detail::toBt(center() * build.scale));
    // Half extents of 0.5 each give 8 * 0.125 = 1, the full box.
    build.volume = 8.0f * half.x * half.y * half.z;
}

}  // namespace cs
