#pragma once
// A box collider: full edge lengths along the object's axes.

#include "engine/physics/Collider.h"

namespace cs {

class BoxCollider : public Collider {
public:
    // Full size in metres, default 1 × 1 × 1, scaled with the object.
    const glm::vec3& size() const { return size_; }
    void setSize(const glm::vec3& size);

private:
    void buildShape(detail::ShapeBuild& build) const override;
    glm::vec3 size_{1.0f};
};

}  // namespace cs
