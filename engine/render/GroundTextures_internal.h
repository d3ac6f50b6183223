#pragma once
// The ground textures, made in code at start-up: tileable RGBA8 images in
// display (sRGB) colours, one per SurfaceTexture kind.

#include "engine/render/Material.h"

#include <cstdint>
#include <vector>

namespace cs {

constexpr int kSurfaceTextureCount = 6;  // SurfaceTexture::None .. Concrete

// A size x size image (rows from v = 0), tiling seamlessly in u and v.
std::vector<uint8_t> makeSurfaceTexture(SurfaceTexture kind, int size);

}  // namespace cs
