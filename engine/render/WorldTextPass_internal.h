#pragma once
// Draws the engine's TextMesh components into the 3D frame: glyph quads from
// a font atlas of its own, depth-tested against the scene, blended, both
// faces.

#include "engine/render/FontAtlas_internal.h"
#include "engine/render/GlUtil_internal.h"

#include <glm/gtc/type_precision.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace cs {

class Engine;
struct RenderStats;

class WorldTextPass {
public:
    WorldTextPass() = default;
    WorldTextPass(const WorldTextPass&) = delete;
    WorldTextPass& operator=(const WorldTextPass&) = delete;

    bool init(std::string* error, gl::ProgramCache* cache = nullptr);
    // Into the bound framebuffer, with the scene's depth.
    void draw(Engine& engine, const glm::mat4& viewProj, RenderStats& stats);

private:
    struct Vertex {
        glm::vec3 position;
        glm::vec2 uv;
        glm::u8vec4 color;
    };
    bool build(Engine& engine);

    gl::Program program_;
    GLint viewProjLoc_ = -1, atlasLoc_ = -1;
    gl::StreamArray triangles_;
    // Signs are seen at every distance: filtered, unlike the UI's pixel-exact text.
    FontAtlas atlas_{GL_LINEAR};
    std::vector<Vertex> vertices_;
    std::vector<GlyphQuad> glyphs_;
};

}  // namespace cs
