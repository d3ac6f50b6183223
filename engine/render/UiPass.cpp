/*
 * Turns the UI's widgets into one list of screen-space vertices each frame and draws it with
 * blending. build() walks the draw list and appends quads through quad(), noting in pictureRuns_
 * which stretches need a picture in place of the font atlas. draw() runs build() first, then
 * issues the vertices in their order, switching textures around those stretches. pictureTexture()
 * keeps one GL texture per picture between frames, and draw() frees those that a pass over the
 * runs did not touch.
 */
#include "engine/render/UiPass_internal.h"

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders_internal.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Picture.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <glm/trigonometric.hpp>
#include <cstddef>
#include <optional>

namespace cs {

namespace {

glm::u8vec4 toBytes(const UiColor& c) {
    auto b = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

}  // namespace

// Deleting textures needs the GL context to be still current here.
UiPass::~UiPass() {
    for (auto& [key, t] : pictureTextures_) {
        if (t.texture) glDeleteTextures(1, &t.texture);
    }
}

GLuint UiPass::pictureTexture(const std::shared_ptr<Picture>& picture) {
    // A picture seen for the first time gets an empty entry, with texture 0, from the map lookup.
    PictureTexture& t = pictureTextures_[picture.get()];
    t.used = true;
    // The key is a bare address, which a new picture may reuse after the old one died. Comparing
    // the weak pointer as well as the revision keeps the dead picture's pixels from being shown
    // for the new one.
    if (t.texture && t.revision == picture->revision() && t.picture.lock() == picture) return t.texture;
    if (!t.texture) glGenTextures(1, &t.texture);
    t.picture = picture;
    t.revision = picture->revision();
    std::vector<glm::u8vec4> bytes;
    bytes.reserve(picture->pixels().size());
    for (const UiColor& c : picture->pixels()) bytes.push_back(toBytes(c));
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width(), picture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 bytes.data());
    // The default minifying filter expects mipmaps; with just level 0 uploaded the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t.texture;
}

bool UiPass::init(std::string* error, gl::ProgramCache* cache) {
    if (!program_.build("UI", shaders::kUiVertex, shaders::kUiFragment, error, cache)) return false;
    screenLoc_ = program_.uniform("uScreen");
    atlasLoc_ = program_.uniform("uAtlas");
    pictureLoc_ = program_.uniform("uPicture");
    // The offsets and types must follow UiVertex. The colour bytes are normalised, so 255 reaches
    // the shader as 1.0.
    triangles_.init(sizeof(UiVertex), {{2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, position)},
                                       {2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, uv)},
                                       {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(UiVertex, color)}});
    return true;
}

void UiPass::quad(const UiRect* clip, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                  glm::u8vec4 color) {
    if (clip) {
        // Cut each side to the clip rect and move its texture coordinate by
        // the same fraction of the quad (texture coordinates are linear in x and y).
        const float cx0 = std::max(x0, clip->x), cx1 = std::min(x1, clip->x + clip->width);
        const float cy0 = std::max(y0, clip->y), cy1 = std::min(y1, clip->y + clip->height);
        // Past this test x0 < x1 and y0 < y1 hold, so the divisions below cannot be by zero.
        if (cx0 >= cx1 || cy0 >= cy1) return;  // also a quad with no area
        // For x 0..100 with u 0..1 and a clip of 25..75, du is 0.01 and u becomes 0.25..0.75. The
        // far coordinate is computed first because it still needs the uncut u0 or v0.
        const float du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
        u1 = u0 + du * (cx1 - x0);
        u0 = u0 + du * (cx0 - x0);
        v1 = v0 + dv * (cy1 - y0);
        v0 = v0 + dv * (cy0 - y0);
        x0 = cx0, x1 = cx1, y0 = cy0, y1 = cy1;
    }
    const UiVertex a{{x0, y0}, {u0, v0}, color}, b{{x1, y0}, {u1, v0}, color};
    const UiVertex c{{x1, y1}, {u1, v1}, color}, d{{x0, y1}, {u0, v1}, color};
    // Two triangles, a-b-c and a-c-d, share the diagonal. Six vertices per quad is what draw()
    // relies on when it counts quads.
    vertices_.insert(vertices_.end(), {a, b, c, a, c, d});
}

// Returns false when a text layout fails, which tells draw() to start over; the lists are cleared
// on entry, so a retry leaves no duplicates. Having no UiSystem counts as success with nothing to
// draw.
bool UiPass::build(Engine& engine) {
    vertices_.clear();
    pictureRuns_.clear();
    UiSystem* ui = engine.findSystem<UiSystem>();
    if (!ui) return true;
    const bool haveFonts = atlas_.ready(engine, "UI text");
    FontCache& fonts = atlas_.fonts();
    // Before the first font is loaded the atlas is empty; plain quads then
    // sample texel (0, 0), which the uploaded fallback keeps white.
    const float wu = haveFonts ? fonts.whiteU() : 0.0f, wv = haveFonts ? fonts.whiteV() : 0.0f;
    for (Widget* w : ui->drawList()) {
        const std::optional<UiRect> clipRect = RectMask::clipRectFor(w->object());
        const UiRect* clip = clipRect ? &*clipRect : nullptr;
        // An empty clip rect drops the widget here, which also covers turned images, as they do
        // not go through quad().
        if (clip && (clip->width <= 0.0f || clip->height <= 0.0f)) continue;
        if (auto* image = dynamic_cast<Image*>(w)) {
            // Sprites are drawn as their colour until picture assets exist.
            glm::u8vec4 color = toBytes(image->drawColor());
            if (color.a == 0) continue;
            UiRect r = image->screenRect();
            if (image->picture) {
                const std::size_t first = vertices_.size();
                quad(clip, r.x, r.y, r.x + r.width, r.y + r.height, 0.0f, 0.0f, 1.0f, 1.0f, color);
                // A picture clipped away entirely adds no vertices and so gets no run. The run
                // shares ownership of the picture, keeping it alive until draw() has used it.
                if (vertices_.size() > first) pictureRuns_.push_back({first, vertices_.size() - first, image->picture});
                continue;
            }
            // An image turned about the screen's normal (a gauge's needle)
            // turns about its pivot; it is not clipped.
            const float turn = glm::radians(image->transform().eulerAngles().z);
            // The sine is near zero at both 0 and 180 degrees, so the cosine test picks out the
            // half turn: at 180 it is -1. A full 360 degrees counts as not turned.
            if (std::abs(std::sin(turn)) > 1e-6f || std::cos(turn) < 0.0f) {
                // The pivot is a fraction of the rect: 0.5 on a rect from 100 with width 40 gives
                // 120.
                const glm::vec2 pivot = r.min() + image->pivot * r.size();
                const float c = std::cos(turn), s = std::sin(turn);
                auto at = [&](float x, float y) {
                    const glm::vec2 d{x - pivot.x, y - pivot.y};
                    return UiVertex{{pivot.x + c * d.x - s * d.y, pivot.y + s * d.x + c * d.y}, {wu, wv}, color};
                };
                const UiVertex v0 = at(r.x, r.y), v1 = at(r.x + r.width, r.y);
                const UiVertex v2 = at(r.x + r.width, r.y + r.height), v3 = at(r.x, r.y + r.height);
                vertices_.insert(vertices_.end(), {v0, v1, v2, v0, v2, v3});
                continue;
            }
            // Giving all corners the same texture coordinate makes the whole quad sample the one
            // white texel, leaving its plain colour.
            quad(clip, r.x, r.y, r.x + r.width, r.y + r.height, wu, wv, wu, wv, color);
        } else if (auto* label = dynamic_cast<TextLabel*>(w)) {
            if (!haveFonts || label->text().empty()) continue;
            glm::u8vec4 color = toBytes(label->drawColor());
            if (color.a == 0) continue;
            Canvas* canvas = label->canvas();
            // Font sizes are in canvas units: 14 under a scale factor of 2 is laid out at 28
            // pixels. A label without a canvas uses its size as pixels.
            float scale = canvas ? canvas->scaleFactor() : 1.0f;
            glyphs_.clear();
            if (!fonts.layout(label->text(), label->screenRect(), label->fontSize * scale, label->alignment,
                               label->bold, glyphs_)) {
                return false;
            }
            for (const GlyphQuad& g : glyphs_) quad(clip, g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1, color);
        }
    }
    return true;
}

// Lays out, then draws in vertex order, so later widgets cover earlier ones. Layout is tried at
// most three times, and an empty list returns before any GL state is touched.
void UiPass::draw(Engine& engine, int width, int height, RenderStats& stats) {
    // A rebuilt atlas makes the quads laid out before it stale: lay out again.
    bool built = false;
    for (int attempt = 0; attempt < 3 && !built; ++attempt) built = build(engine);
    if (vertices_.empty()) return;

    glViewport(0, 0, width, height);
    // With depth testing off, the order of the vertices alone decides what is on top.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Colour blends over; the frame's alpha stays opaque.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    program_.use();
    glUniform2f(screenLoc_, static_cast<float>(width), static_cast<float>(height));
    // Both samplers read texture unit 0; uPicture tells the shader which kind of texture is bound
    // there. That is why the atlas has to be bound again after each picture.
    glUniform1i(atlasLoc_, 0);
    glUniform1i(pictureLoc_, 0);
    atlas_.bind();
    if (pictureRuns_.empty()) {
        triangles_.draw(vertices_);
    } else {
        // Atlas quads up to each picture, the picture with its own texture, and so on.
        triangles_.upload(vertices_);
        // The marks are cleared first, pictureTexture() sets them again for the pictures drawn,
        // and the loop at the end removes entries left unmarked.
        for (auto& [key, t] : pictureTextures_) t.used = false;
        std::size_t at = 0;
        for (const PictureRun& run : pictureRuns_) {
            // With 30 vertices and a run at 12 of 6, the draws are 0..11 from the atlas, 12..17
            // with the picture and 18..29 from the atlas. Runs are in ascending order because
            // build() appends them as it goes.
            if (run.first > at) triangles_.drawRange(static_cast<GLint>(at), static_cast<GLsizei>(run.first - at));
            // The bind is needed even though pictureTexture() binds when uploading: for an
            // unchanged picture it returns early without binding.
            glBindTexture(GL_TEXTURE_2D, pictureTexture(run.picture));
            glUniform1i(pictureLoc_, 1);
            triangles_.drawRange(static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
            glUniform1i(pictureLoc_, 0);
            atlas_.bind();
            at = run.first + run.count;
            stats.drawCalls += 2;
        }
        if (at < vertices_.size()) {
            triangles_.drawRange(static_cast<GLint>(at), static_cast<GLsizei>(vertices_.size() - at));
        }
        // Textures of pictures no longer shown are freed.
        for (auto it = pictureTextures_.begin(); it != pictureTextures_.end();) {
            if (!it->second.used) {
                glDeleteTextures(1, &it->second.texture);
                // erase returns the next entry, so the iterator is not advanced again on this
                // path.
                it = pictureTextures_.erase(it);
            } else {
                ++it;
            }
        }
    }
    glDisable(GL_BLEND);
    stats.drawCalls += 1;
    stats.uiQuads += static_cast<int>(vertices_.size() / 6);
}

}  // namespace cs
