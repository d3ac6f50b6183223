/*
 * Paints ground images pixel by pixel from hashed noise and builds their mip levels on the CPU.
 * The hash keeps no state, so the same kind and size give the same image. tileNoise blends hashed
 * lattice values, fbm sums octaves of it, and the surface functions turn the results into colours
 * that makeSurfaceTexture stores as RGBA8. mipChain expects the images of all layers one after
 * another and fills a single buffer laid out by mipLevelOffset.
 */
#include "engine/render/GroundTextures_internal.h"

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

// The casts to unsigned make negative input and overflow wrap modulo 2^32, where signed overflow
// would be undefined. The shifts feed high bits into the low ones, which are the bits hash01
// keeps.
uint32_t hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Keeps 24 bits, as many as a float holds exactly, so the result is at least 0 and stays below 1.
float hash01(int x, int y, int seed) { return static_cast<float>(hash(x, y, seed) & 0xffffff) / 16777216.0f; }

// Value noise on a lattice that wraps every `period` cells, at u, v in 0..1.
float tileNoise(float u, float v, int period, int seed) {
    float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    // The second modulo brings negative indices into range too. With period 4 and u = 0.9, x is
    // 3.6, so the cell lies between columns 3 and 4, and column 4 reads as column 0.
    auto at = [&](int i, int j) {
        return hash01(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Octaves of tileNoise, each twice as fine: 0..1.
float fbm(float u, float v, int period, int octaves, int seed) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int k = 0; k < octaves; ++k) {
        // Doubling the period keeps it a whole number, so each octave wraps at the same edge; a
        // seed of its own keeps the octaves from repeating one pattern.
        sum += amp * tileNoise(u, v, period << k, seed + k * 101);
        norm += amp;
        amp *= 0.5f;
    }
    // Four octaves have amplitudes adding up to 0.9375, so dividing by the sum brings the range
    // back to 0..1. octaves must be at least 1, or this is 0 / 0.
    return sum / norm;
}

glm::vec3 asphalt(float u, float v, int px, int py, int size) {
    float patches = fbm(u, v, 4, 4, 11) - 0.5f;
    float grain = hash01(px, py, 7) - 0.5f;
    // Halving the pixel indices makes 2 x 2 pixels share a hash; about one such block in 40
    // becomes a light stone.
    float stone = hash01(px / 2, py / 2, 9) > 0.975f ? 0.12f : 0.0f;
    float g = 0.24f + patches * 0.09f + grain * 0.07f + stone;
    (void)size;
    return {g * 1.02f, g, g * 0.97f};
}

glm::vec3 grass(float u, float v, int px, int py) {
    float large = fbm(u, v, 4, 4, 21);
    float blades = tileNoise(u, v * 0.25f, 64, 23);  // streaks, longer along v
    float grain = hash01(px, py, 25) - 0.5f;
    glm::vec3 lush(0.20f, 0.40f, 0.11f), dry(0.42f, 0.44f, 0.18f);
    // Up to 0.45 the grass is all lush, and from about 0.905 all dry; at 0.65 the mix is 0.44 dry.
    glm::vec3 c = glm::mix(lush, dry, std::clamp((large - 0.45f) * 2.2f, 0.0f, 1.0f));
    return c * (0.82f + blades * 0.3f + grain * 0.12f);
}

glm::vec3 concrete(float u, float v, int px, int py) {
    float patches = fbm(u, v, 4, 5, 31) - 0.5f;
    float grain = hash01(px, py, 33) - 0.5f;
    float g = 0.62f + patches * 0.12f + grain * 0.05f;
    return {g, g * 0.99f, g * 0.96f};
}

}  // namespace

// The buffer starts at 255 and only the three colour bytes are written, so alpha stays opaque.
// None keeps c at 1 and gives plain white.
std::vector<uint8_t> makeSurfaceTexture(SurfaceTexture kind, int size) {
    std::vector<uint8_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 255);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float u = (static_cast<float>(px) + 0.5f) / static_cast<float>(size);
            float v = (static_cast<float>(py) + 0.5f) / static_cast<float>(size);
            glm::vec3 c(1.0f);
            switch (kind) {
                case SurfaceTexture::None: break;
                case SurfaceTexture::Asphalt: c = asphalt(u, v, px, py, size); break;
                case SurfaceTexture::Grass: c = grass(u, v, px, py); break;
                case SurfaceTexture::Concrete: c = concrete(u, v, px, py); break;
                case SurfaceTexture::Kerb: {
                    // One red and one white block per repeat along u, a little grimy.
                    bool red = u < 0.5f;
                    glm::vec3 paint = red ? glm::vec3(0.78f, 0.08f, 0.07f) : glm::vec3(0.93f, 0.93f, 0.90f);
                    float grime = fbm(u, v, 8, 3, 41);
                    c = paint * (0.86f + 0.16f * grime);
                    break;
                }
                case SurfaceTexture::PaintedLines: {
                    // A worn white line down the middle (v 0.42..0.58) on asphalt.
                    c = asphalt(u, v, px, py, size);
                    // One noise value does two jobs: it moves the line's edge between 0.0725 and
                    // 0.0875 from the middle, and where it is 0.22 or less the asphalt shows
                    // through.
                    float wear = fbm(u, v, 16, 3, 51);
                    float edge = 0.08f + (wear - 0.5f) * 0.015f;
                    if (std::fabs(v - 0.5f) < edge && wear > 0.22f) c = glm::vec3(0.86f, 0.86f, 0.82f) * (0.9f + 0.1f * wear);
                    break;
                }
            }
            std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(size) + static_cast<std::size_t>(px)) * 4;
            for (int k = 0; k < 3; ++k) {
                out[i + static_cast<std::size_t>(k)] =
                    static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
            }
        }
    }
    return out;
}

int mipLevelCount(int size) {
    int levels = 1;
    while (size > 1) {
        size /= 2;
        ++levels;
    }
    return levels;
}

// With size 4 and 2 layers, level 1 starts at byte 128 and level 2 at 160. Passing the level count
// gives the size of the whole chain, here 168 bytes, which is how mipChain allocates it.
std::size_t mipLevelOffset(int size, int layers, int level) {
    std::size_t offset = 0;
    for (int k = 0; k < level; ++k, size = std::max(1, size / 2)) {
        offset += static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4 * static_cast<std::size_t>(layers);
    }
    return offset;
}

// Averages light, not bytes: two black and two white texels give half the light, slot 2048 of the
// table, and encode as 188 instead of 128. level0 must hold size x size x 4 bytes per layer, since
// the copy does not check it.
std::vector<uint8_t> mipChain(const std::vector<uint8_t>& level0, int size, int layers) {
    // sRGB to linear for every byte, and back through a fine table of linear values.
    static const auto tables = [] {
        struct Tables {
            float linear[256];
            uint8_t encoded[4096];
        } t{};
        for (int i = 0; i < 256; ++i) {
            const float c = static_cast<float>(i) / 255.0f;
            t.linear[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        for (int i = 0; i < 4096; ++i) {
            const float l = (static_cast<float>(i) + 0.5f) / 4096.0f;
            const float c = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
            t.encoded[i] = static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
        return t;
    }();
    std::vector<uint8_t> chain(mipLevelOffset(size, layers, mipLevelCount(size)));
    std::copy(level0.begin(), level0.end(), chain.begin());
    int from = size;
    for (int level = 1; level < mipLevelCount(size); ++level) {
        const int to = std::max(1, from / 2);
        const uint8_t* src = chain.data() + mipLevelOffset(size, layers, level - 1);
        uint8_t* dst = chain.data() + mipLevelOffset(size, layers, level);
        const auto at = [](int layer, int x, int y, int n) {
            return ((static_cast<std::size_t>(layer) * static_cast<std::size_t>(n) + static_cast<std::size_t>(y)) *
                        static_cast<std::size_t>(n) + static_cast<std::size_t>(x)) * 4;
        };
        for (int layer = 0; layer < layers; ++layer) {
            for (int y = 0; y < to; ++y) {
                for (int x = 0; x < to; ++x) {
                    const int x0 = std::min(2 * x, from - 1), x1 = std::min(2 * x + 1, from - 1);
                    const int y0 = std::min(2 * y, from - 1), y1 = std::min(2 * y + 1, from - 1);
                    const std::size_t texels[4] = {at(layer, x0, y0, from), at(layer, x1, y0, from),
                                                   at(layer, x0, y1, from), at(layer, x1, y1, from)};
                    uint8_t* out = dst + at(layer, x, y, to);
                    for (int c = 0; c < 3; ++c) {
                        float sum = 0.0f;
                        for (std::size_t t : texels) sum += tables.linear[src[t + static_cast<std::size_t>(c)]];
                        // Four white texels give 4096, one past the end of the table, hence the
                        // limit.
                        out[c] = tables.encoded[std::min(4095, static_cast<int>(sum * 0.25f * 4096.0f))];
                    }
                    // Alpha is not sRGB encoded, so its bytes are averaged directly; adding 2
                    // rounds to nearest.
                    int alpha = 0;
                    for (std::size_t t : texels) alpha += src[t + 3];
                    out[3] = static_cast<uint8_t>((alpha + 2) / 4);
                }
            }
        }
        from = to;
    }
    return chain;
}

}  // namespace cs
