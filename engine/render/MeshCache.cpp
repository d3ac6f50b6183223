/*
 * Keeps a GL copy of each mesh, keyed by mesh id, and brings it up to date on request. upload
 * compares version numbers and then sends nothing, the rewritten range or the whole mesh;
 * dropUnused frees the copies whose mesh is gone. The destructor makes GL calls too, so the
 * context must still be current when the cache dies.
 */
#include "engine/render/MeshCache_internal.h"

#include <cstddef>

namespace cs {

MeshCache::~MeshCache() {
    for (auto& [id, m] : meshes_) free(m);
}

void MeshCache::free(GpuMesh& m) {
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = GpuMesh{};
}

GpuMesh* MeshCache::upload(const std::shared_ptr<Mesh>& mesh) {
    GpuMesh& g = meshes_[mesh->id()];
    if (g.version == mesh->version()) return &g;
    // An equal layout version means both lists kept their sizes, so the existing buffers still
    // fit.
    if (g.vao && g.layoutVersion == mesh->layoutVersion()) {
        // Only vertices were rewritten in place: send that range.
        auto [first, end] = mesh->takeChangedVertices();
        if (end > first) {
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            // Rewritten vertices 10 to 19 give first = 10 and end = 20: ten vertices, sent from
            // byte 10 * sizeof(Vertex).
            const auto bytes = static_cast<GLsizeiptr>((end - first) * sizeof(Vertex));
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(Vertex)), bytes,
                            mesh->vertices.data() + first);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            uploadedBytes_ += bytes;
        }
        g.version = mesh->version();
        return &g;
    }
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        const GLsizei stride = sizeof(Vertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
    } else {
        glBindVertexArray(g.vao);
        // The vertex array remembers its index buffer but not the GL_ARRAY_BUFFER binding, so this
        // one has to be bound again.
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    const auto vertexBytes = static_cast<GLsizeiptr>(mesh->vertices.size() * sizeof(Vertex));
    const auto indexBytes = static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(uint32_t));
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, mesh->vertices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, mesh->indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    uploadedBytes_ += vertexBytes + indexBytes;
    // The whole list has just been sent; dropping the pending range keeps the next upload from
    // sending it again.
    mesh->takeChangedVertices();
    g.count = static_cast<GLsizei>(mesh->indices.size());
    g.version = mesh->version();
    g.layoutVersion = mesh->layoutVersion();
    g.source = mesh;
    return &g;
}

void MeshCache::dropUnused() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        // The cache does not keep meshes alive: source expires with the last shared_ptr. A pointer
        // that upload returned for such a mesh must not be used after this.
        if (it->second.source.expired()) {
            free(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace cs
