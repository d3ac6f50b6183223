#pragma once
// The lit program in variants: one per combination of finish, texture,
// unlit, soft spot, shadow taps, sky reflections and fog that a frame
// draws, each compiled (or loaded from the program cache) on first use. A
// software renderer runs every branch of a shader for every pixel, so one
// program with all finishes behind run-time switches paid for the metallic
// flakes, four shadow taps and the sky reflection on every ground pixel.

#include "engine/render/GlUtil_internal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace cs {

struct Material;
struct RenderQuality;

namespace gl {
class ProgramCache;
}

struct LitKey {
    uint8_t finish = 0;   // Finish
    bool textured = false;
    bool unlit = false;
    bool softSpot = false;
    uint8_t shadows = 0;  // 0 none, 1 one tap, 2 four filtered taps
    bool reflections = false;
    bool fog = false;

    // The variant a surface is drawn with. shadowTaps: the frame's taps (0
    // when no shadow map was drawn). Settings a variant does not use are
    // cleared, so that equal programs share one key.
    static LitKey of(const Material& m, bool receiveShadows, int shadowTaps, bool reflections, bool fog);
    uint32_t code() const;
    // The GLSL #define lines of the variant.
    std::string defines() const;
    bool operator==(const LitKey&) const = default;
};

struct LitProgram {
    gl::Program program;
    struct {
        GLint viewProj, model, normalMatrix, shadowMatrix, shadowNormalOffset, cameraPos, ambientSky, ambientGround,
            skyAverage, color, layer, texScale, shadowTexel, shadowFade, fogDensity, fogColor, surface, shadowMap, zenith,
            horizon, groundSky, sunDir, sunColor;
    } loc{};
    int64_t frameSet = -1;  // the frame whose shared uniforms it holds
};

class LitPrograms {
public:
    void setCache(gl::ProgramCache* cache) { cache_ = cache; }
    // The variant's program, built on first use; null when it does not
    // build (tried once; the reason waits in takeError()).
    LitProgram* get(const LitKey& key);
    int built() const { return static_cast<int>(programs_.size()); }
    // The last build failure not yet reported, or empty.
    std::string takeError() { return std::exchange(error_, std::string()); }

private:
    std::unordered_map<uint32_t, std::unique_ptr<LitProgram>> programs_;
    std::unordered_set<uint32_t> failed_;
    std::string error_;
    gl::ProgramCache* cache_ = nullptr;
};

}  // namespace cs
