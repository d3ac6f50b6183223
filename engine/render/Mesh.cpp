#include "engine/render/Mesh.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <atomic>

namespace cs {

namespace {
// Ids only tell meshes apart in the renderer's upload cache; any unique
// number does, across every engine context of the process.
std::atomic<uint64_t> nextMeshId{1};
}  // namespace

Mesh::Mesh() : id_(nextMeshId++) {}

void Mesh::changed() {
    ++version_;
    if (vertices.empty()) {
        boundsCenter_ = glm::vec3(0.0f);
        boundsRadius_ = 0.0f;
        return;
    }
    glm::vec3 lo = vertices.front().position, hi = lo;
    for (const Vertex& v : vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    boundsCenter_ = (lo + hi) * 0.5f;
    float r2 = 0.0f;
    for (const Vertex& v : vertices) {
        glm::vec3 d = v.position - boundsCenter_;
        r2 = std::max(r2, glm::dot(d, d));
    }
    boundsRadius_ = std::sqrt(r2);
}

}  // namespace cs
