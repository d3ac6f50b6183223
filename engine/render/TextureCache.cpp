/*
 * Makes the pixels of the ground textures, or reads them back from a file an earlier run left in
 * the cache directory. groundTexturePixels checks the file's header, build identity and checksum
 * in turn and returns the stored pixels if all agree. Otherwise it generates each layer, builds
 * the mip chain and writes the file anew. Reading and writing must keep the same field order:
 * magic, size, layer count, build length, build, checksum, pixels.
 */
#include "engine/render/TextureCache_internal.h"

#include "engine/render/CacheFile_internal.h"
#include "engine/render/GroundTextures_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace cs {

namespace {

namespace fs = std::filesystem;

// The last byte is the layout's version (2: with the mip chain).
constexpr char kMagic[8] = {'C', 'S', 'T', 'E', 'X', '\0', '\0', '\2'};

uint64_t checksum(const uint8_t* p, std::size_t n) {
    return cachefile::fnv1a(cachefile::kFnvOffset, std::string_view(reinterpret_cast<const char*>(p), n));
}

using cachefile::readValue;
using cachefile::writeValue;

// Size 1000, modified at 5 s and 7 ns, inode 9 gives "1000:5.7:9". An empty result, when stat
// fails, turns caching off in groundTexturePixels.
std::string thisBuild() {
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0) return {};
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

}  // namespace

GroundTexturePixels groundTexturePixels(const fs::path& cacheDir, int size, const std::string& buildId) {
    GroundTexturePixels out;
    const std::string build = buildId.empty() ? thisBuild() : buildId;
    const bool cached = !cacheDir.empty() && !build.empty();
    // The offset of the level just past the last one is the length of the whole chain.
    const std::size_t bytes = mipLevelOffset(size, kSurfaceTextureCount, mipLevelCount(size));
    const fs::path file = cacheDir / "ground-textures.bin";

    if (cached) {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            char magic[sizeof kMagic];
            uint32_t fileSize = 0, count = 0, buildLength = 0;
            uint64_t sum = 0;
            std::string fileBuild;
            // The stored length must equal this build's before it sizes a buffer, so a damaged
            // length cannot ask for a huge allocation.
            bool ok = in.read(magic, sizeof magic) && std::memcmp(magic, kMagic, sizeof kMagic) == 0 &&
                      readValue(in, fileSize) && fileSize == static_cast<uint32_t>(size) && readValue(in, count) &&
                      count == static_cast<uint32_t>(kSurfaceTextureCount) && readValue(in, buildLength) &&
                      buildLength == build.size();
            if (ok) {
                fileBuild.resize(buildLength);
                ok = in.read(fileBuild.data(), buildLength) && fileBuild == build && readValue(in, sum);
            }
            if (ok) {
                out.rgba.resize(bytes);
                // The peek refuses a file that has bytes left after the pixels.
                ok = in.read(reinterpret_cast<char*>(out.rgba.data()), static_cast<std::streamsize>(bytes)) &&
                     in.peek() == std::char_traits<char>::eof() && checksum(out.rgba.data(), bytes) == sum;
            }
            if (ok) {
                out.fromCache = true;
                return out;
            }
            // Whatever was read into out.rgba is replaced by the new chain below.
            out.refused = true;
        }
    }

    std::vector<uint8_t> level0;
    level0.reserve(mipLevelOffset(size, kSurfaceTextureCount, 1));
    for (int k = 0; k < kSurfaceTextureCount; ++k) {
        std::vector<uint8_t> layer = makeSurfaceTexture(static_cast<SurfaceTexture>(k), size);
        level0.insert(level0.end(), layer.begin(), layer.end());
    }
    out.rgba = mipChain(level0, size, kSurfaceTextureCount);
    if (!cached) return out;

    // Kept for the next start: a temporary file renamed into place.
    std::error_code ec;
    fs::create_directories(cacheDir, ec);
    // The process id keeps two running copies from writing the same temporary file.
    const fs::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(kMagic, sizeof kMagic);
        writeValue(f, static_cast<uint32_t>(size));
        writeValue(f, static_cast<uint32_t>(kSurfaceTextureCount));
        writeValue(f, static_cast<uint32_t>(build.size()));
        f.write(build.data(), static_cast<std::streamsize>(build.size()));
        writeValue(f, checksum(out.rgba.data(), bytes));
        f.write(reinterpret_cast<const char*>(out.rgba.data()), static_cast<std::streamsize>(bytes));
        f.flush();
        if (!f) {
            fs::remove(temp, ec);
            return out;  // not kept; the next start makes them again
        }
    }
    // Renaming replaces the old file in one step, so a reader finds either the old contents or the
    // complete new ones. A failure here costs just the cached copy, as the pixels are already in
    // memory.
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
    return out;
}

}  // namespace cs
