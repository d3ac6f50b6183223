#pragma once
// Collects vertices and triangles for the shape builders. Triangles are
// wound from the vertex normals, so a builder only has to get normals right.

#include "engine/render/Mesh.h"

#include <glm/mat4x4.hpp>

#include <memory>

namespace cs {

class MeshBuilder {
public:
    uint32_t vertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv = glm::vec2(0.0f),
                    glm::u8vec4 color = glm::u8vec4(255));
    // A triangle facing the way its vertex normals point; a triangle of no
    // area is dropped.
    void triangle(uint32_t a, uint32_t b, uint32_t c);
    // Two triangles: a-b-c and a-c-d (a quad given around its edge).
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // Another builder's geometry moved by a matrix (normals follow).
    void append(const MeshBuilder& other, const glm::mat4& transform);
    // Surfaces of revolution about the x axis. Profile points are (x, r) with
    // their normal in the same plane (nx, nr); each consecutive pair makes a
    // band. Bands between points with different colours keep both.
    struct ProfilePoint {
        float x, r;
        float nx, nr;
        glm::u8vec4 color{255};
    };
    void lathe(const ProfilePoint* points, int count, int segments);
    // Mirrors x (for the left-hand copy of a part).
    void mirrorX();
    std::shared_ptr<Mesh> build(const std::string& name) const;

    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

}  // namespace cs
