#include "engine/render/SkyPass_internal.h"

#include "engine/render/CacheFile_internal.h"
#include "engine/render/ProgramCache_internal.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders_internal.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

namespace cs {

namespace {

// The sky map is octahedral: a direction d, scaled so |x| + |y| + |z| = 1,
// has its upper half (y >= 0) at (x, z) inside the diamond |u| + |v| <= 1
// and its lower half folded out over the diamond's edges into the corners
// (u, v in -1..1 over the square). Neighbouring directions stay neighbouring
// texels across the folds (the horizon), so plain bilinear filtering serves.
// A software renderer looks it up as a plain 2D texture, where a cube map
// lookup (face selection, seamless edges) cost as much per sky pixel as
// lighting a surface.
#define CS_SKY_MAP_GLSL                                                                  \
    "vec2 skyMapUv(vec3 d) {\n"                                                           \
    "    d /= abs(d.x) + abs(d.y) + abs(d.z);\n"                                          \
    "    vec2 side = vec2(d.x >= 0.0 ? 1.0 : -1.0, d.z >= 0.0 ? 1.0 : -1.0);\n"          \
    "    vec2 p = d.y >= 0.0 ? d.xz : (1.0 - abs(d.zx)) * side;\n"                       \
    "    return p * 0.5 + 0.5;\n"                                                         \
    "}\n"

// The frame's sky: the baked colour in the view direction. The direction
// is worked out per vertex of the screen's triangle (it is linear across the
// far plane), so each pixel costs one lookup in the sky map.
const char* const kSkyDrawVertex = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
out vec3 vDir;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vDir = far.xyz / far.w - uCameraPos;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyDrawFragment = "#version 330 core\n" CS_SKY_MAP_GLSL R"(
in vec3 vDir;
uniform sampler2D uMap;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uMap, skyMapUv(vDir)).rgb, 1.0); }
)";

// The same with the sun's disc (as the full sky program draws it), used
// only when the sun is in view.
const char* const kSkyDiscFragment = "#version 330 core\n" CS_SKY_MAP_GLSL CS_TO_DISPLAY_GLSL R"(
in vec3 vDir;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform sampler2D uMap;
out vec4 fragColor;
void main() {
    vec3 d = normalize(vDir);
    vec3 c = texture(uMap, skyMapUv(d)).rgb;
    float disc = smoothstep(0.99965, 0.99988, max(dot(d, -uSunDir), 0.0)) * step(0.0, d.y);
    // The baked colour is already for display; near the disc it goes back
    // to linear light (nearly: the shoulder is left out) to add the sun.
    if (disc > 0.0) c = toDisplay(pow(c, vec3(2.2)) + uSunColor * disc * 10.0);
    fragColor = vec4(c, 1.0);
}
)";

// The sun above the horizon and on the screen (or just off its edge).
bool sunInView(const glm::mat4& viewProj, const glm::vec3& sunDir) {
    if (-sunDir.y < -0.01f) return false;
    const glm::vec4 clip = viewProj * glm::vec4(-sunDir, 0.0f);
    const float margin = 1.1f;
    return clip.w > 0.0f && std::fabs(clip.x) <= clip.w * margin && std::fabs(clip.y) <= clip.w * margin;
}

constexpr std::size_t kMapBytes = static_cast<std::size_t>(SkyPass::kMapSize) * SkyPass::kMapSize * 4;

// The cached maps' names: one file per look ("sky-" and a hash of its
// values), stamped with the bake program's sources and the map's size.
std::string bakedName(const SkyPass::Look& look) {
    uint64_t h = cachefile::kFnvOffset;
    auto add = [&h](const float* v, std::size_t n) {
        h = cachefile::fnv1a(h, std::string_view(reinterpret_cast<const char*>(v), n * sizeof(float)));
    };
    for (const glm::vec3* v : {&look.zenith, &look.horizon, &look.ground, &look.sunDir, &look.sunColor}) {
        add(glm::value_ptr(*v), 3);
    }
    add(&look.cloudCover, 1);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string("sky-") + hex;
}

uint64_t bakedSources() {
    return gl::hashSources("sky map " + std::to_string(SkyPass::kMapSize), shaders::kSkyVertex, shaders::kSkyFragment);
}

}  // namespace

SkyPass::~SkyPass() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (map_) glDeleteTextures(1, &map_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool SkyPass::init(std::string* error, gl::ProgramCache* cache) {
    cache_ = cache;
    if (!bake_.build("sky", shaders::kSkyVertex, shaders::kSkyFragment, error, cache)) return false;
    if (!draw_.build("sky lookup", kSkyDrawVertex, kSkyDrawFragment, error, cache)) return false;
    if (!disc_.build("sky lookup with sun", kSkyDrawVertex, kSkyDiscFragment, error, cache)) return false;
    auto B = [&](const char* n) { return bake_.uniform(n); };
    bCloudCover_ = B("uCloudCover");
    bSunDisc_ = B("uSunDisc");
    bZenith_ = B("uZenith");
    bHorizon_ = B("uHorizon");
    bGround_ = B("uGroundSky");
    bSunDir_ = B("uSunDir");
    bSunColor_ = B("uSunColor");
    for (int i = 0; i < 2; ++i) {
        const gl::Program& p = i == 0 ? draw_ : disc_;
        auto D = [&](const char* n) { return p.uniform(n); };
        drawLoc_[i] = {D("uInvViewProj"), D("uCameraPos"), D("uSunDir"), D("uSunColor"), D("uMap")};
    }
    glGenVertexArrays(1, &vao_);
    glGenTextures(1, &map_);
    glBindTexture(GL_TEXTURE_2D, map_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kMapSize, kMapSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &fbo_);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR || (*error = "GL error while making the sky's map", false);
}

bool SkyPass::loadBaked(const Look& look) {
    if (!cache_ || !cache_->enabled()) return false;
    const std::vector<char> pixels = cache_->loadBytes(bakedName(look), bakedSources());
    if (pixels.size() != kMapBytes) return false;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, map_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kMapSize, kMapSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void SkyPass::keepBaked(const Look& look) {
    if (!cache_ || !cache_->enabled()) return;
    std::vector<char> pixels(kMapBytes);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, map_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glActiveTexture(GL_TEXTURE0);
    if (glGetError() == GL_NO_ERROR) cache_->storeBytes(bakedName(look), bakedSources(), pixels);
}

void SkyPass::bake(const Look& look) {
    look_ = look;
    baked_ = true;
    // A sky baked before, by this driver from these sources, is read back;
    // drawing its clouds is most of a software renderer's first frame.
    if (loadBaked(look)) {
        ++cachedBakes_;
        return;
    }
    GLint previousFbo = 0, viewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    bake_.use();
    glUniform1f(bCloudCover_, look.cloudCover);
    glUniform1f(bSunDisc_, 0.0f);
    glUniform3fv(bZenith_, 1, glm::value_ptr(look.zenith));
    glUniform3fv(bHorizon_, 1, glm::value_ptr(look.horizon));
    glUniform3fv(bGround_, 1, glm::value_ptr(look.ground));
    glUniform3fv(bSunDir_, 1, glm::value_ptr(look.sunDir));
    glUniform3fv(bSunColor_, 1, glm::value_ptr(look.sunColor));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, map_, 0);
    glViewport(0, 0, kMapSize, kMapSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(vao_);
    // One triangle over the map: each texel's direction is its place in the map.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    ++bakes_;
    keepBaked(look);
}

void SkyPass::draw(const glm::mat4& viewProj, const glm::vec3& cameraPos, const Look& look, RenderStats& stats) {
    if (!baked_ || !(look == look_)) bake(look);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    const bool sun = sunInView(viewProj, look.sunDir);
    (sun ? disc_ : draw_).use();
    const DrawLoc& loc = drawLoc_[sun ? 1 : 0];
    glm::mat4 inv = glm::inverse(viewProj);
    glUniformMatrix4fv(loc.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(loc.cameraPos, 1, glm::value_ptr(cameraPos));
    glUniform3fv(loc.sunDir, 1, glm::value_ptr(look.sunDir));
    glUniform3fv(loc.sunColor, 1, glm::value_ptr(look.sunColor));
    glUniform1i(loc.map, 2);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, map_);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

}  // namespace cs
