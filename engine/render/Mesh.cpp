#include "engine/render/Mesh.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace cs {

namespace {
// Ids only tell meshes apart in the renderer's upload cache; any unique
// number does, across every engine context of the process.
std::atomic<uint64_t> nextMeshId{1};
}  // namespace

Mesh::Mesh() : id_(nextMeshId++) {}

void Mesh::changed() {
    ++version_;
    layoutVersion_ = version_;
    dirtyBegin_ = dirtyEnd_ = 0;
    if (vertices.empty()) {
        boundsCenter_ = glm::vec3(0.0f);
        boundsRadius_ = 0.0f;
        boundsMin_ = boundsMax_ = glm::vec3(0.0f);
        return;
    }
    glm::vec3 lo = vertices.front().position, hi = lo;
    for (const Vertex& v : vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    boundsMin_ = lo;
    boundsMax_ = hi;
    boundsCenter_ = (lo + hi) * 0.5f;
    float r2 = 0.0f;
    for (const Vertex& v : vertices) {
        glm::vec3 d = v.position - boundsCenter_;
        r2 = std::max(r2, glm::dot(d, d));
    }
    boundsRadius_ = std::sqrt(r2);
}

}  // namespace cs

namespace cs {

void Mesh::changedVertices(std::size_t first, std::size_t count) {
    const std::size_t end = std::min(vertices.size(), first + count);
    if (first >= end) return;
    ++version_;
    if (dirtyBegin_ == dirtyEnd_) {
        dirtyBegin_ = first;
        dirtyEnd_ = end;
    } else {
        dirtyBegin_ = std::min(dirtyBegin_, first);
        dirtyEnd_ = std::max(dirtyEnd_, end);
    }
    // The centre stays; the radius and the box grow to take in the new vertices.
    float r2 = boundsRadius_ * boundsRadius_;
    for (std::size_t i = first; i < end; ++i) {
        glm::vec3 d = vertices[i].position - boundsCenter_;
        r2 = std::max(r2, glm::dot(d, d));
        boundsMin_ = glm::min(boundsMin_, vertices[i].position);
        boundsMax_ = glm::max(boundsMax_, vertices[i].position);
    }
    boundsRadius_ = std::sqrt(r2);
}

}  // namespace cs
