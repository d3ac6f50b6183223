/*
 * Builds a Bullet capsule along the chosen axis from a radius, a full length and the object's
 * scale. Each setter stores its value and calls shapeChanged(); buildShape() then derives the
 * scaled shape, offset and volume, or sets build.error.
 */
#include "engine/physics/CapsuleCollider.h"

#include "engine/physics/PhysicsWorld_internal.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>

namespace cs {

void CapsuleCollider::setRadius(float radius) {
    radius_ = radius;
    shapeChanged();
}

void CapsuleCollider::setHeight(float height) {
    height_ = height;
    shapeChanged();
}

void CapsuleCollider::setDirection(Axis axis) {
    direction_ = axis;
    shapeChanged();
}

void CapsuleCollider::buildShape(detail::ShapeBuild& build) const {
    const int axis = static_cast<int>(direction_);
    const glm::vec3 s = build.scale;
    // The radius scales with the larger of the two cross axes, the length with the capsule's axis.
    const float crossScale = axis == 0 ? std::max(s.y, s.z) : (axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
    const float r = std::fabs(radius_) * crossScale;
    const float length = std::fabs(height_) * s[axis];
    // The negated comparison also rejects a NaN radius. A length of zero passes, because the
    // cylinder part is clamped below.
    if (!(r > 0.0f) || !std::isfinite(r) || !std::isfinite(length)) {
        build.error = "the radius must be positive and the height finite";
        return;
    }
    // Bullet wants the length between the cap centres, not the full length. Length 2 and radius
    // 0.5 give 1; length 0.6 would give -0.4, so it becomes 0 and the capsule is a sphere.
    const float cylinder = std::max(length - 2.0f * r, 0.0f);
    switch (direction_) {
        case Axis::X: build.shape = std::make_unique<btCapsuleShapeX>(r, cylinder); break;
        case Axis::Y: build.shape = std::make_unique<btCapsuleShape>(r, cylinder); break;
        case Axis::Z: build.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder); break;
    }
    build.offset.setOrigin(detail::toBt(center() * build.scale));
    build.volume = glm::pi<float>() * r * r * cylinder + 4.0f / 3.0f * glm::pi<float>() * r * r * r;
}

}  // namespace cs
