/*
 * Keeps a GL texture in step with the font cache's coverage atlas. bind uploads what changed since
 * the previous call, going by the cache's resized flag and dirty rows, while uploadedSize_ records
 * what the texture holds. Layout has to run before bind, so that new glyphs are in the texture
 * when their quads are drawn.
 */
#include "engine/render/FontAtlas_internal.h"

#include "engine/core/Engine.h"

#include <cstddef>
#include <cstdint>

namespace cs {

FontAtlas::~FontAtlas() {
    if (texture_) glDeleteTextures(1, &texture_);
}

bool FontAtlas::ready(Engine& engine, const char* what) {
    if (fonts_.ready()) return true;
    if (!errorLogged_) engine.log().error(std::string(what) + " cannot be drawn: " + fonts_.error());
    errorLogged_ = true;
    return false;
}

void FontAtlas::bind() {
    if (!texture_) glGenTextures(1, &texture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Atlas rows are packed single bytes, without padding to GL's default 4-byte alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!fonts_.ready()) {
        if (uploadedSize_ == 0) {
            const uint8_t white = 255;
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &white);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            uploadedSize_ = 1;
        }
        return;
    }
    const int size = fonts_.atlasSize();
    int y0 = 0, y1 = 0;
    if (fonts_.takeResized() || uploadedSize_ != size) {
        // The whole image goes up here, so the pending rows are taken and dropped; otherwise the
        // next bind would send them again.
        fonts_.takeDirtyRows(y0, y1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, fonts_.atlasPixels().data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        uploadedSize_ = size;
    } else if (fonts_.takeDirtyRows(y0, y1)) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, size, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                        fonts_.atlasPixels().data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(size));
    }
}

}  // namespace cs
