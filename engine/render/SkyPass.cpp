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

// The frame's sky: the baked colour in the view direction. The direction
// is worked out per vertex of the screen's triangle (it is linear across the
// far plane), so each pixel costs one cube-map lookup.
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

const char* const kSkyDrawFragment = R"(#version 330 core
in vec3 vDir;
uniform samplerCube uCube;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uCube, vDir).rgb, 1.0); }
)";

// The same with the sun's disc (as the full sky program draws it), used
// only when the sun is in view.
const char* const kSkyDiscFragment = R"(#version 330 core
in vec3 vDir;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform samplerCube uCube;
out vec4 fragColor;
)" CS_TO_DISPLAY_GLSL R"(void main() {
    vec3 d = normalize(vDir);
    vec3 c = texture(uCube, d).rgb;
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

constexpr std::size_t kFaceBytes = static_cast<std::size_t>(SkyPass::kFaceSize) * SkyPass::kFaceSize * 4;

// The cached faces' names: one file per look ("sky-" and a hash of its
// values), stamped with the bake program's sources and the face size.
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
    return gl::hashSources("sky " + std::to_string(SkyPass::kFaceSize), shaders::kSkyVertex, shaders::kSkyFragment);
}

}  // namespace

SkyPass::~SkyPass() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (cube_) glDeleteTextures(1, &cube_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool SkyPass::init(std::string* error, gl::ProgramCache* cache) {
    cache_ = cache;
    if (!bake_.build("sky", shaders::kSkyVertex, shaders::kSkyFragment, error, cache)) return false;
    if (!draw_.build("sky lookup", kSkyDrawVertex, kSkyDrawFragment, error, cache)) return false;
    if (!disc_.build("sky lookup with sun", kSkyDrawVertex, kSkyDiscFragment, error, cache)) return false;
    auto B = [&](const char* n) { return bake_.uniform(n); };
    bInvViewProj_ = B("uInvViewProj");
    bCameraPos_ = B("uCameraPos");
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
        drawLoc_[i] = {D("uInvViewProj"), D("uCameraPos"), D("uSunDir"), D("uSunColor"), D("uCube")};
    }
    glGenVertexArrays(1, &vao_);
    glGenTextures(1, &cube_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube_);
    for (int face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, kFaceSize, kFaceSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    }
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glGenFramebuffers(1, &fbo_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return glGetError() == GL_NO_ERROR || (*error = "GL error while making the sky's cube map", false);
}

bool SkyPass::loadBaked(const Look& look) {
    if (!cache_ || !cache_->enabled()) return false;
    const std::vector<char> pixels = cache_->loadBytes(bakedName(look), bakedSources());
    if (pixels.size() != 6 * kFaceBytes) return false;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int face = 0; face < 6; ++face) {
        glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, kFaceSize, kFaceSize, GL_RGBA,
                        GL_UNSIGNED_BYTE, pixels.data() + static_cast<std::size_t>(face) * kFaceBytes);
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void SkyPass::keepBaked(const Look& look) {
    if (!cache_ || !cache_->enabled()) return;
    std::vector<char> pixels(6 * kFaceBytes);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int face = 0; face < 6; ++face) {
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels.data() + static_cast<std::size_t>(face) * kFaceBytes);
    }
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
    glUniform3fv(bCameraPos_, 1, glm::value_ptr(glm::vec3(0.0f)));
    glUniform1f(bCloudCover_, look.cloudCover);
    glUniform1f(bSunDisc_, 0.0f);
    glUniform3fv(bZenith_, 1, glm::value_ptr(look.zenith));
    glUniform3fv(bHorizon_, 1, glm::value_ptr(look.horizon));
    glUniform3fv(bGround_, 1, glm::value_ptr(look.ground));
    glUniform3fv(bSunDir_, 1, glm::value_ptr(look.sunDir));
    glUniform3fv(bSunColor_, 1, glm::value_ptr(look.sunColor));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kFaceSize, kFaceSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(vao_);
    // GL's cube faces: the direction through a face texel (s, t in -1..1)
    // is major axis + s * sAxis + t * tAxis.
    struct Face {
        glm::vec3 major, s, t;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
    };
    for (int i = 0; i < 6; ++i) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, cube_, 0);
        // The sky program turns its screen position p into the direction
        // uInvViewProj * (p, 1, 1): this matrix maps it onto the face.
        glm::mat4 m(0.0f);
        m[0] = glm::vec4(faces[i].s, 0.0f);
        m[1] = glm::vec4(faces[i].t, 0.0f);
        m[2] = glm::vec4(faces[i].major, 0.0f);
        m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        glUniformMatrix4fv(bInvViewProj_, 1, GL_FALSE, glm::value_ptr(m));
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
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
    glUniform1i(loc.cube, 2);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube_);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

}  // namespace cs
