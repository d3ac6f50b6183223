#pragma once
// Draws particle emitters (tyre smoke, dust) after the scene's blended
// surfaces with a program of their own: colour and fog worked out per
// vertex, and per pixel only the soft round spot. Smoke covers many pixels
// many times over, so the full lit program there cost more than the rest
// of the frame on a software renderer.

#include "engine/render/GlUtil_internal.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace cs {

struct GpuMesh;
struct Material;
struct RenderStats;

class ParticlePass {
public:
    struct Batch {
        GpuMesh* mesh;
        const Material* material;
        int triangles;
        float depth;  // from the camera: farther batches draw first
    };
    struct Frame {
        glm::mat4 viewProj;
        glm::vec3 cameraPos;
        float fogDensity;   // per metre, 0: none
        glm::vec3 fogColor; // linear
    };

    bool init(std::string* error, gl::ProgramCache* cache = nullptr);
    // Into the bound framebuffer, depth-tested against the scene, blended.
    void draw(std::vector<Batch>& batches, const Frame& frame, RenderStats& stats);

private:
    gl::Program program_;
    GLint viewProjLoc_ = -1, colorLoc_ = -1, cameraPosLoc_ = -1, fogDensityLoc_ = -1, fogColorLoc_ = -1;
};

}  // namespace cs
