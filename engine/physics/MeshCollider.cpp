/*
 * Takes in an indexed triangle list and turns it into a Bullet triangle-mesh shape for static use.
 * setMesh checks the data before storing any of it and then calls shapeChanged. buildShape copies
 * the stored mesh into the ShapeBuild, so that the shape, its index array and the buffers they
 * point into stay together.
 */
#include "engine/physics/MeshCollider.h"

#include "engine/core/Errors.h"
#include "engine/physics/PhysicsWorld_internal.h"

#include <string>

namespace cs {

void MeshCollider::setMesh(std::vector<glm::vec3> vertices, std::vector<int> indices) {
    if (indices.size() % 3 != 0) {
        throw EngineUsageError("MeshCollider::setMesh: " + std::to_string(indices.size()) +
                               " indices is not a whole number of triangles");
    }
    // Checked here because buildShape hands the indices on as they are.
    for (int i : indices) {
        if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) {
            throw EngineUsageError("MeshCollider::setMesh: index " + std::to_string(i) + " is outside the " +
                                   std::to_string(vertices.size()) + " vertices");
        }
    }
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    shapeChanged();
}

void MeshCollider::buildShape(detail::ShapeBuild& build) const {
    build.staticOnly = true;
    if (indices_.empty()) {
        build.error = "the mesh has no triangles";
        return;
    }
    // Bullet points into these copies: scaled vertices, the indices as given.
    build.floats.reserve(vertices_.size() * 3);
    for (const glm::vec3& v : vertices_) {
        const glm::vec3 p = v * build.scale;
        build.floats.insert(build.floats.end(), {p.x, p.y, p.z});
    }
    build.ints = indices_;
    auto mesh = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(build.ints.size() / 3), build.ints.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(vertices_.size()), build.floats.data(), static_cast<int>(3 * sizeof(float)));
    // The scale is already in the vertices. The shape keeps a raw pointer to mesh, so the build
    // must take ownership of it as well.
    build.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    build.mesh = std::move(mesh);
    build.offset.setOrigin(detail::toBt(center() * build.scale));
}

}  // namespace cs
