#pragma once
// The ground textures, made in code at start-up: tileable RGBA8 images in
// display (sRGB) colours, one per SurfaceTexture kind.

#include "engine/render/Material.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cs {

constexpr int kSurfaceTextureCount = 6;  // SurfaceTexture::None .. Concrete

// A size x size image (rows from v = 0), tiling seamlessly in u and v.
std::vector<uint8_t> makeSurfaceTexture(SurfaceTexture kind, int size);

// Mip levels of a size x size texture (a power of two) down to 1 x 1.
int mipLevelCount(int size);
// Where `level` starts in a chain of `layers` layers: every layer of level 0,
// then every layer of level 1 (half the size), and so on.
std::size_t mipLevelOffset(int size, int layers, int level);
// The whole chain from level 0's layers (RGBA8, sRGB colours): each texel of
// a level the average of 2 x 2 of the level above, in linear light, the way
// GL makes mipmaps of an sRGB texture, only without asking the driver
// (a software renderer spends longer on that than on a whole frame).
std::vector<uint8_t> mipChain(const std::vector<uint8_t>& level0, int size, int layers);

}  // namespace cs
