#pragma once
// A capsule collider: a cylinder with half-sphere ends along one object axis.

#include "engine/physics/Collider.h"

namespace cs {

class CapsuleCollider : public Collider {
public:
    enum class Axis { X = 0, Y = 1, Z = 2 };

    float radius() const { return radius_; }  // metres, default 0.5
    void setRadius(float radius);
    // Full length including both ends (metres, default 2); never less than the diameter.
    float height() const { return height_; }
    void setHeight(float height);
    Axis direction() const { return direction_; }  // default Y
    void setDirection(Axis axis);

private:
    void buildShape(detail::ShapeBuild& build) const override;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    Axis direction_ = Axis::Y;
};

}  // namespace cs
