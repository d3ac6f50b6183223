#pragma once
// Keeps a GL texture in step with a FontCache's coverage atlas: the whole
// atlas after it was cleared or grown, else only the rows that changed.

#include "engine/render/FontCache_internal.h"
#include "engine/render/GlUtil_internal.h"

namespace cs {

// Binds texture to the current unit and brings it up to date. uploadedSize
// is the caller's record of what the texture holds (0 at first). Without
// fonts a single white texel is uploaded, so plain quads still draw.
void syncFontAtlas(FontCache& fonts, GLuint texture, int& uploadedSize, GLint filter);

}  // namespace cs
