#include "engine/render/FontAtlas_internal.h"

#include <cstddef>
#include <cstdint>

namespace cs {

void syncFontAtlas(FontCache& fonts, GLuint texture, int& uploadedSize, GLint filter) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!fonts.ready()) {
        if (uploadedSize == 0) {
            const uint8_t white = 255;
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &white);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            uploadedSize = 1;
        }
        return;
    }
    const int size = fonts.atlasSize();
    int y0 = 0, y1 = 0;
    if (fonts.takeResized() || uploadedSize != size) {
        fonts.takeDirtyRows(y0, y1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, fonts.atlasPixels().data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        uploadedSize = size;
    } else if (fonts.takeDirtyRows(y0, y1)) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, size, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                        fonts.atlasPixels().data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(size));
    }
}

}  // namespace cs
