#pragma once
// A sphere collider.

#include "engine/physics/Collider.h"

namespace cs {

class SphereCollider : public Collider {
public:
    // Radius in metres, default 0.5, scaled by the object's largest scale.
    float radius() const { return radius_; }
    void setRadius(float radius);

private:
    void buildShape(detail::ShapeBuild& build) const override;
    float radius_ = 0.5f;
};

}  // namespace cs
