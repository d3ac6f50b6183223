#pragma once
// The ground textures and their mipmaps kept between runs: making them in
// code is a good part of a start, and they only change when the game is
// rebuilt. One file in the
// renderer's cache directory holds every layer, with the identity of the
// program that made it (its executable's size, time and inode) and a
// checksum; a file from another build, or a damaged one, is ignored, the
// textures made again and the file rewritten.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cs {

struct GroundTexturePixels {
    // The mip chain (mipChain): kSurfaceTextureCount layers of size x size,
    // one after another, then the same at each smaller level.
    std::vector<uint8_t> rgba;
    bool fromCache = false;
    bool refused = false;       // a cache file was there but not usable
};

// With an empty directory nothing is kept. buildId names the program that
// makes the textures; empty reads this executable's identity.
GroundTexturePixels groundTexturePixels(const std::filesystem::path& cacheDir, int size,
                                        const std::string& buildId = {});

}  // namespace cs
