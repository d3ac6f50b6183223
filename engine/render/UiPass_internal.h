#pragma once
// Draws the UI over the frame: every widget of UiSystem::drawList(), back
// to front, in one batch (Images as coloured quads, TextLabels as glyph quads
// from the font atlas, which also holds the white texel the quads use).
// Quads under a RectMask are cut to its rect on the CPU, which keeps the one
// batch and needs no scissor state.

#include "engine/render/FontAtlas_internal.h"
#include "engine/render/GlUtil_internal.h"
#include "engine/ui/UiTypes.h"

#include <glm/gtc/type_precision.hpp>
#include <glm/vec2.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cs {

class Engine;
class Picture;
struct RenderStats;

class UiPass {
public:
    UiPass() = default;
    ~UiPass();
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;

    bool init(std::string* error, gl::ProgramCache* cache = nullptr);
    // Into the bound framebuffer of that size.
    void draw(Engine& engine, int width, int height, RenderStats& stats);

private:
    struct UiVertex {
        glm::vec2 position;
        glm::vec2 uv;
        glm::u8vec4 color;
    };
    // Screen pixels, x0 < x1 and y0 < y1; clip (optional) cuts the quad and
    // its texture coordinates in proportion.
    void quad(const UiRect* clip, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              glm::u8vec4 color);
    bool build(Engine& engine);
    // The texture of a picture, uploaded again when it changed.
    GLuint pictureTexture(const std::shared_ptr<Picture>& picture);

    gl::Program program_;
    GLint screenLoc_ = -1, atlasLoc_ = -1, pictureLoc_ = -1;
    // Runs of vertices drawn with a picture instead of the atlas.
    struct PictureRun {
        std::size_t first, count;
        std::shared_ptr<Picture> picture;
    };
    std::vector<PictureRun> pictureRuns_;
    struct PictureTexture {
        std::weak_ptr<Picture> picture;
        GLuint texture = 0;
        uint64_t revision = 0;
        bool used = false;
    };
    std::map<const Picture*, PictureTexture> pictureTextures_;
    gl::StreamArray triangles_;
    // Glyphs are drawn at their own pixel size: nearest keeps them crisp.
    FontAtlas atlas_{GL_NEAREST};
    std::vector<UiVertex> vertices_;
    std::vector<GlyphQuad> glyphs_;
};

}  // namespace cs
