#pragma once
// A FontCache and the GL texture that mirrors its coverage atlas: the whole
// atlas after it was cleared or grown, else only the rows that changed.
// Without fonts the texture is a single white texel, so plain quads still draw.

#include "engine/render/FontCache_internal.h"
#include "engine/render/GlUtil_internal.h"

namespace cs {

class Engine;

class FontAtlas {
public:
    // filter: GL_NEAREST for text drawn at its own pixel size, GL_LINEAR for
    // text seen at any distance.
    explicit FontAtlas(GLint filter) : filter_(filter) {}
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    FontCache& fonts() { return fonts_; }
    // True when the fonts are loaded; otherwise logs once that `what`
    // cannot be drawn, and why.
    bool ready(Engine& engine, const char* what);
    // Brings the texture up to date and binds it to texture unit 0; needs
    // the GL context current.
    void bind();

private:
    FontCache fonts_;
    GLint filter_;
    GLuint texture_ = 0;
    int uploadedSize_ = 0;  // what the texture holds: 0 nothing, 1 the white texel, else the atlas size
    bool errorLogged_ = false;
};

}  // namespace cs
