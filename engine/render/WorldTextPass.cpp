/*
 * Draws the active TextMesh components as textured quads placed in the world. build() lays each
 * text out in pixels at a fixed size, finds the bounds of its glyphs, and moves the corners
 * through scale and object matrix into world space. All texts end up in one vertex list, which
 * draw() sends with a single draw call after retrying the layout if needed.
 */
#include "engine/render/WorldTextPass_internal.h"

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextMesh.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>

namespace cs {

namespace {

// Glyphs are rasterised at this many pixels per font size and scaled to
// metres: sharp enough for a sign filling much of the screen.
constexpr float kPixelsPerEm = 72.0f;
// The layout box, far larger than any text, so nothing wraps.
constexpr float kBox = 100000.0f;

const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;  // world
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// The atlas's red channel is the glyph's coverage and scales the vertex alpha. Nearly transparent
// fragments are discarded rather than blended.
const char* const kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
    float a = vColor.a * texture(uAtlas, vUv).r;
    if (a < 0.01) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

glm::u8vec4 toBytes(const glm::vec4& c) {
    auto b = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// The point of the text block that the object's origin marks.
glm::vec2 anchorPoint(TextAlignment a, glm::vec2 lo, glm::vec2 hi) {
    // The alignment values must run three to a row: 5 gives column 2, row 1, the middle of the
    // right edge. The upper row takes hi.y because y grows upwards here.
    const int i = static_cast<int>(a);
    const int column = i % 3, row = i / 3;  // left/centre/right, upper/middle/lower
    const float x = column == 0 ? lo.x : column == 1 ? (lo.x + hi.x) * 0.5f : hi.x;
    const float y = row == 0 ? hi.y : row == 1 ? (lo.y + hi.y) * 0.5f : lo.y;
    return {x, y};
}

}  // namespace

bool WorldTextPass::init(std::string* error, gl::ProgramCache* cache) {
    if (!program_.build("world text", kVertex, kFragment, error, cache)) return false;
    viewProjLoc_ = program_.uniform("uViewProj");
    atlasLoc_ = program_.uniform("uAtlas");
    triangles_.init(sizeof(Vertex), {{3, GL_FLOAT, GL_FALSE, offsetof(Vertex, position)},
                                     {2, GL_FLOAT, GL_FALSE, offsetof(Vertex, uv)},
                                     {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color)}});
    return true;
}

// False asks draw() for another layout. With no texts, or fonts not ready, it returns true with an
// empty list, and draw() then stops early.
bool WorldTextPass::build(Engine& engine) {
    vertices_.clear();
    TextMeshes* texts = engine.findSystem<TextMeshes>();
    if (!texts) return true;
    std::vector<TextMesh*> list = texts->active();
    if (list.empty()) return true;
    if (!atlas_.ready(engine, "3D text")) return true;
    FontCache& fonts = atlas_.fonts();
    for (TextMesh* t : list) {
        glyphs_.clear();
        if (!fonts.layout(t->text(), UiRect{0.0f, 0.0f, kBox, kBox}, kPixelsPerEm, t->anchor, t->bold, glyphs_)) {
            return false;
        }
        // Text without visible glyphs would leave the bounds below at their inverted starting
        // values.
        if (glyphs_.empty()) continue;
        // The bounds start inside out, low at the box's far corner and high at zero, so the first
        // glyph sets both.
        glm::vec2 lo(kBox), hi(0.0f);
        for (const GlyphQuad& g : glyphs_) {
            lo = glm::min(lo, glm::vec2(g.x0, g.y0));
            hi = glm::max(hi, glm::vec2(g.x1, g.y1));
        }
        const glm::vec2 origin = anchorPoint(t->anchor, lo, hi);
        // Converts layout pixels to local units: a characterSize of 0.5 gives 0.5 / 72, so 36
        // pixels become 0.25 before the object's own scale.
        const float scale = t->characterSize / kPixelsPerEm;
        const glm::mat4 model = t->transform().localToWorldMatrix();
        const glm::u8vec4 color = toBytes(t->color);
        // Subtracting the anchor point first puts it at the object's origin, so the text turns and
        // scales about it.
        auto at = [&](float x, float y) {
            return glm::vec3(model * glm::vec4((x - origin.x) * scale, (y - origin.y) * scale, 0.0f, 1.0f));
        };
        for (const GlyphQuad& g : glyphs_) {
            const Vertex a{at(g.x0, g.y0), {g.u0, g.v0}, color}, b{at(g.x1, g.y0), {g.u1, g.v0}, color};
            const Vertex c{at(g.x1, g.y1), {g.u1, g.v1}, color}, d{at(g.x0, g.y1), {g.u0, g.v1}, color};
            vertices_.insert(vertices_.end(), {a, b, c, a, c, d});
        }
    }
    return true;
}

void WorldTextPass::draw(Engine& engine, const glm::mat4& viewProj, RenderStats& stats) {
    // A rebuilt atlas makes the quads laid out before it stale: lay out again.
    bool built = false;
    for (int attempt = 0; attempt < 3 && !built; ++attempt) built = build(engine);
    if (vertices_.empty()) return;
    atlas_.bind();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Text is hidden by nearer scene surfaces but writes no depth, so the clear parts of a glyph
    // quad do not block what is drawn behind them later.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    program_.use();
    glUniformMatrix4fv(viewProjLoc_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1i(atlasLoc_, 0);
    triangles_.draw(vertices_);
    glDisable(GL_BLEND);
    // Depth writes must come back on: the mask also governs glClear, so a later depth clear would
    // otherwise do nothing.
    glDepthMask(GL_TRUE);
    stats.drawCalls += 1;
    stats.triangles += static_cast<int>(vertices_.size() / 3);
}

}  // namespace cs
