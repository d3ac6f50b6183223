#pragma once
// The procedural sky, drawn where no surface covered the frame (after the
// opaque surfaces, depth-tested at the far plane). Its colour
// depends only on the direction, the sky settings and the sun, so it is
// baked into a map of directions (octahedral, see SkyPass.cpp) when one of
// those changes and each frame only looks the direction up (and adds the
// sun's disc, too sharp to bake). Working
// out the clouds for every sky pixel of every frame cost a software
// renderer more than the whole bare frame. With a program cache the baked
// faces are kept beside the programs, one file per look, so a later start
// (or scene) with the same sky bakes nothing.

#include "engine/render/GlUtil_internal.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace cs {

struct SkySettings;
struct RenderStats;

class SkyPass {
public:
    // Texels per side of the sky map (the horizon runs round about 2.8
    // times as many).
    static constexpr int kMapSize = 512;

    SkyPass() = default;
    ~SkyPass();
    SkyPass(const SkyPass&) = delete;
    SkyPass& operator=(const SkyPass&) = delete;

    // The programs: `bake` is the full procedural sky (shared with nothing
    // else), drawn into the sky map.
    bool init(std::string* error, gl::ProgramCache* cache = nullptr);

    struct Look {
        glm::vec3 zenith, horizon, ground;  // linear
        glm::vec3 sunDir, sunColor;         // sunDir: the way the light travels
        float cloudCover;                   // 0..1, 0 when clouds are off
        bool operator==(const Look&) const = default;
    };
    // Into the bound framebuffer, at the far plane behind what was drawn.
    void draw(const glm::mat4& viewProj, const glm::vec3& cameraPos, const Look& look, RenderStats& stats);
    // Times the map was baked, and times it was read from the cache
    // instead (tests: an unchanged sky is baked once).
    int bakes() const { return bakes_; }
    int cachedBakes() const { return cachedBakes_; }

private:
    void bake(const Look& look);
    bool loadBaked(const Look& look);
    void keepBaked(const Look& look);

    gl::Program bake_, draw_, disc_;
    GLint bCloudCover_ = -1, bSunDisc_ = -1, bZenith_ = -1, bHorizon_ = -1,
          bGround_ = -1, bSunDir_ = -1, bSunColor_ = -1;
    struct DrawLoc {
        GLint invViewProj = -1, cameraPos = -1, sunDir = -1, sunColor = -1, map = -1;
    } drawLoc_[2];  // without and with the sun's disc
    GLuint map_ = 0, fbo_ = 0, vao_ = 0;
    bool baked_ = false;
    Look look_{};
    int bakes_ = 0, cachedBakes_ = 0;
    gl::ProgramCache* cache_ = nullptr;
};

}  // namespace cs
