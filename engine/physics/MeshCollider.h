#pragma once
// Static triangle-mesh geometry (track surfaces, buildings). A mesh collider
// never belongs to a moving body: under a RigidBody it is refused with a
// logged error.

#include "engine/physics/Collider.h"

#include <vector>

namespace cs {

class MeshCollider : public Collider {
public:
    // Vertices in the object's axes (scaled with the object) and three indices
    // per triangle. Throws EngineUsageError when an index is out of range or
    // the index count is not a multiple of three.
    void setMesh(std::vector<glm::vec3> vertices, std::vector<int> indices);
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    int triangleCount() const { return static_cast<int>(indices_.size() / 3); }

private:
    void buildShape(detail::ShapeBuild& build) const override;
    std::vector<glm::vec3> vertices_;
    std::vector<int> indices_;
};

}  // namespace cs
