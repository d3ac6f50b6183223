/*
 * Turns a radius and the object's scale into a Bullet sphere, its offset and its volume.
 */
#include "engine/physics/SphereCollider.h"

#include "engine/physics/PhysicsWorld_internal.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>

namespace cs {

void SphereCollider::setRadius(float radius) {
    radius_ = radius;
    shapeChanged();
}

void SphereCollider::buildShape(detail::ShapeBuild& build) const {
    // The sign of the radius is dropped: -0.5 under a scale of (1, 2, 3) gives 1.5.
    const float r = std::fabs(radius_) * std::max({build.scale.x, build.scale.y, build.scale.z});
    if (!(r > 0.0f) || !std::isfinite(r)) {
        build.error = "the radius must be positive and finite";
        return;
    }
    build.shape = std::make_unique<btSphereShape>(r);
    build.offset.setOrigin(detail::toBt(center() * build.scale));
    build.volume = 4.0f / 3.0f * glm::pi<float>() * r * r * r;
}

}  // namespace cs
