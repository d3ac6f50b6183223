#pragma once
// The renderer's uploaded copies of meshes, by mesh id: uploaded on first
// use, again after Mesh::changed(), only the rewritten range after
// Mesh::changedVertices(), and freed once nobody holds the mesh.

#include "engine/render/Mesh.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace cs {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    uint32_t version = UINT32_MAX;
    uint32_t layoutVersion = UINT32_MAX;
    std::weak_ptr<Mesh> source;
};

class MeshCache {
public:
    MeshCache() = default;
    ~MeshCache();  // the GL context must be current
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // The uploaded copy of a mesh, brought up to date.
    GpuMesh* upload(const std::shared_ptr<Mesh>& mesh);
    // Frees the copies of meshes nobody holds any more.
    void dropUnused();
    // Bytes of vertex and index data uploaded since the last call (for the
    // frame profile: unchanged data must not be uploaded again).
    int64_t takeUploadedBytes() {
        int64_t b = uploadedBytes_;
        uploadedBytes_ = 0;
        return b;
    }

private:
    static void free(GpuMesh& m);

    std::unordered_map<uint64_t, GpuMesh> meshes_;
    int64_t uploadedBytes_ = 0;
};

}  // namespace cs
