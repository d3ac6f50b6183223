#pragma once
// The renderer's GL state and what its passes share (engine/render only).
// Renderer.cpp sets it up and runs the frame; ScenePass.cpp draws the 3D
// scene in named stages.

#include "engine/render/GlUtil_internal.h"
#include "engine/render/LitPrograms_internal.h"
#include "engine/render/Material.h"
#include "engine/render/MeshCache_internal.h"
#include "engine/render/Occlusion.h"
#include "engine/render/ParticlePass_internal.h"
#include "engine/render/ProgramCache_internal.h"
#include "engine/render/Renderer.h"
#include "engine/render/SkyPass_internal.h"
#include "engine/render/UiPass_internal.h"
#include "engine/render/WorldTextPass_internal.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cs {

namespace detail {

inline glm::vec3 toLinear(glm::vec3 c) { return glm::pow(glm::max(c, glm::vec3(0.0f)), glm::vec3(2.2f)); }

// What the frame is lit by, in linear light.
struct FrameLights {
    glm::vec3 sunDir{0.0f, -1.0f, 0.0f};  // the way the light travels
    glm::vec3 sunColor{1.0f};
    bool sunShadows = true;
    glm::vec3 ambientSky{0.3f}, ambientGround{0.2f};
};

struct Draw {
    GpuMesh* mesh;
    const Material* material;
    glm::mat4 model;
    int triangles;
    bool receiveShadows;
    float depth;  // distance from the camera, for blended surfaces
    uint32_t variant = 0;  // LitKey::code(), set by the pass that draws it
    bool underlay = false;  // MeshRenderer::underlay: drawn after the rest of its program
};

// Where a pass draws: a framebuffer (0: the window's) and its size.
struct DrawTarget {
    GLuint fbo;
    int width, height;
};

// The frustum's six planes (normals inward) from a view-projection matrix.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        glm::vec4 row[4];
        for (int i = 0; i < 4; ++i) row[i] = glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
        planes[0] = row[3] + row[0];
        planes[1] = row[3] - row[0];
        planes[2] = row[3] + row[1];
        planes[3] = row[3] - row[1];
        planes[4] = row[3] + row[2];
        planes[5] = row[3] - row[2];
        for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
    }
    bool sees(glm::vec3 center, float radius) const {
        for (const glm::vec4& p : planes) {
            if (glm::dot(glm::vec3(p), center) + p.w < -radius) return false;
        }
        return true;
    }
};

// Mesa's CPU rasterisers (llvmpipe, softpipe, swrast).
bool softwareRenderer();

const Material& defaultMaterial();

// GL eye space from a pose: the inverse of the pose, then z flipped, since
// our forward is +z and GL's eye looks down -z.
glm::mat4 eyeFromPose(glm::vec3 position, glm::quat rotation);

}  // namespace detail

// GL state ---------------------------------------------------------------------

struct Renderer::Gpu {
    gl::ProgramCache* cache() const { return programCache.get(); }
    // Linked programs kept between runs; null when no directory was given.
    std::unique_ptr<gl::ProgramCache> programCache;
    LitPrograms lit;
    gl::Program shadow;
    struct {
        GLint lightViewProj, model;
    } shadowLoc{};
    GLuint emptyVao = 0;
    GLuint surfaces = 0;
    gl::Target scene, frame;
    bool frameInWindow = false;  // the last frame went straight into the window's back buffer
    gl::ShadowTarget shadowMap;
    MeshCache meshes;
    UiPass ui;
    WorldTextPass worldText;
    ParticlePass particles;
    SkyPass sky;
    bool frameValid = false;
    int64_t frames = 0;
    std::string drawnScene;  // the scene the last frame drew
    std::vector<detail::Draw> opaque, blended, casters;
    std::vector<ParticlePass::Batch> puffs;
    OcclusionBuffer occlusion;  // the main camera's occluders, remade each frame

    ~Gpu() {
        if (surfaces) glDeleteTextures(1, &surfaces);
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
    }

    // What every frame needs (the UI); false with *error on failure.
    bool init(const std::filesystem::path& cacheDir, Logger& log, std::string* error);
    std::filesystem::path cacheDir;  // programs and ground textures kept between runs
    // What 3D scenes need: programs, ground textures, the scene passes. Made
    // on the first frame with a camera, so that a start screen of UI alone
    // shows without waiting for them.
    bool initScene(std::string* error);
    bool sceneReady = false;
    bool software = false;  // a CPU rasteriser: soft shadows take one filtered tap, not four; no scaled scene
};


}  // namespace cs
