#pragma once
// Triangle meshes built in code. A mesh is plain data the renderer uploads on
// first use and again after changed(); several mesh renderers may share one
// (hold it in a shared_ptr). The shape builders are in MeshShapes.h.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/gtc/type_precision.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cs {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    // Multiplies the material colour (one mesh can carry several colours
    // and still be one draw call).
    glm::u8vec4 color{255, 255, 255, 255};
};

class Mesh {
public:
    Mesh();

    std::string name;
    std::vector<Vertex> vertices;
    // Three per triangle. Front faces: cross(b - a, c - a) points along the
    // outward normal.
    std::vector<uint32_t> indices;

    // Call after editing vertices or indices: the bounds are recomputed and
    // the renderer uploads the mesh again before its next draw.
    void changed();
    // Call after rewriting vertices [first, first + count) in place, with
    // the sizes of both lists unchanged: only that range is uploaded again,
    // and the bounds grow to take it in (they never shrink until changed()).
    void changedVertices(std::size_t first, std::size_t count);

    uint64_t id() const { return id_; }
    uint32_t version() const { return version_; }
    // The version of the last changed(): an upload of an older one is redone whole.
    uint32_t layoutVersion() const { return layoutVersion_; }
    // Vertices rewritten since the last changed() or takeChangedVertices()
    // (first, end); the renderer takes them when it uploads the range.
    std::pair<std::size_t, std::size_t> takeChangedVertices() {
        auto range = std::pair{dirtyBegin_, dirtyEnd_};
        dirtyBegin_ = dirtyEnd_ = 0;
        return range;
    }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
    // A sphere around every vertex, in the mesh's own space.
    glm::vec3 boundsCenter() const { return boundsCenter_; }
    float boundsRadius() const { return boundsRadius_; }
    // The box around every vertex, in the mesh's own space.
    glm::vec3 boundsMin() const { return boundsMin_; }
    glm::vec3 boundsMax() const { return boundsMax_; }

private:
    uint64_t id_;
    uint32_t version_ = 0;
    uint32_t layoutVersion_ = 0;
    std::size_t dirtyBegin_ = 0, dirtyEnd_ = 0;
    glm::vec3 boundsCenter_{0.0f};
    float boundsRadius_ = 0.0f;
    glm::vec3 boundsMin_{0.0f}, boundsMax_{0.0f};
};

}  // namespace cs
