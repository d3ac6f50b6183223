#include "engine/render/Renderer.h"

#include "engine/core/Engine.h"
#include "engine/platform/GlContext.h"
#include "engine/render/Camera.h"
#include "engine/render/GlUtil_internal.h"
#include "engine/render/GroundTextures_internal.h"
#include "engine/render/Light.h"
#include "engine/render/MeshCache_internal.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/Png_internal.h"
#include "engine/render/Shaders_internal.h"
#include "engine/render/UiPass_internal.h"
#include "engine/render/WorldTextPass_internal.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace cs {

namespace {

constexpr int kSurfaceTextureSize = 256;

glm::vec3 toLinear(glm::vec3 c) { return glm::pow(glm::max(c, glm::vec3(0.0f)), glm::vec3(2.2f)); }

// What the frame is lit by, in linear light.
struct FrameLights {
    glm::vec3 sunDir{0.0f, -1.0f, 0.0f};  // the way the light travels
    glm::vec3 sunColor{1.0f};
    bool sunShadows = true;
    glm::vec3 ambientSky{0.3f}, ambientGround{0.2f};
};

struct Draw {
    GpuMesh* mesh;
    const Material* material;
    glm::mat4 model;
    int triangles;
    bool receiveShadows;
    float depth;  // distance from the camera, for blended surfaces
};

// The frustum's six planes (normals inward) from a view-projection matrix.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        glm::vec4 row[4];
        for (int i = 0; i < 4; ++i) row[i] = glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
        planes[0] = row[3] + row[0];
        planes[1] = row[3] - row[0];
        planes[2] = row[3] + row[1];
        planes[3] = row[3] - row[1];
        planes[4] = row[3] + row[2];
        planes[5] = row[3] - row[2];
        for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
    }
    bool sees(glm::vec3 center, float radius) const {
        for (const glm::vec4& p : planes) {
            if (glm::dot(glm::vec3(p), center) + p.w < -radius) return false;
        }
        return true;
    }
};

// Mesa's CPU rasterisers (llvmpipe, softpipe, swrast).
bool softwareRenderer() {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "swrast"));
}

const Material& defaultMaterial() {
    static const Material m;
    return m;
}

// GL eye space from a pose: the inverse of the pose, then z flipped, since
// our forward is +z and GL's eye looks down -z.
glm::mat4 eyeFromPose(glm::vec3 position, glm::quat rotation) {
    glm::mat4 world = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(world);
}

}  // namespace

// GL state ---------------------------------------------------------------------

struct Renderer::Gpu {
    gl::Program lit, shadow, sky;
    struct {
        GLint viewProj, model, normalMatrix, shadowMatrix, shadowNormalOffset, cameraPos, ambientSky, ambientGround,
            skyAverage, color, finish, layer, texScale, unlit, softSpot, receiveShadows, shadowMode, shadowTexel, shadowFade,
            reflections, fogDensity, fogColor, surface, shadowMap, zenith, horizon, groundSky, sunDir, sunColor;
    } litLoc{};
    struct {
        GLint lightViewProj, model;
    } shadowLoc{};
    struct {
        GLint invViewProj, cameraPos, cloudCover, zenith, horizon, groundSky, sunDir, sunColor;
    } skyLoc{};
    GLuint emptyVao = 0;
    GLuint surfaces = 0;
    gl::Target scene, frame;
    gl::ShadowTarget shadowMap;
    MeshCache meshes;
    UiPass ui;
    WorldTextPass worldText;
    bool frameValid = false;
    int64_t frames = 0;
    std::vector<Draw> opaque, blended, casters;

    ~Gpu() {
        if (surfaces) glDeleteTextures(1, &surfaces);
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
    }

    bool init(std::string* error) {
        if (!lit.build("lit", shaders::kLitVertex, shaders::kLitFragment, error)) return false;
        if (!shadow.build("shadow", shaders::kShadowVertex, shaders::kShadowFragment, error)) return false;
        if (!sky.build("sky", shaders::kSkyVertex, shaders::kSkyFragment, error)) return false;
        if (!ui.init(error)) return false;
        if (!worldText.init(error)) return false;
        auto L = [&](const char* n) { return lit.uniform(n); };
        litLoc = {L("uViewProj"), L("uModel"), L("uNormalMatrix"), L("uShadowMatrix"), L("uShadowNormalOffset"),
                  L("uCameraPos"), L("uAmbientSky"), L("uAmbientGround"), L("uSkyAverage"), L("uColor"),
                  L("uFinish"), L("uLayer"), L("uTexScale"), L("uUnlit"), L("uSoftSpot"), L("uReceiveShadows"), L("uShadowMode"),
                  L("uShadowTexel"), L("uShadowFade"), L("uReflections"), L("uFogDensity"), L("uFogColor"), L("uSurface"),
                  L("uShadowMap"), L("uZenith"), L("uHorizon"), L("uGroundSky"), L("uSunDir"), L("uSunColor")};
        shadowLoc = {shadow.uniform("uLightViewProj"), shadow.uniform("uModel")};
        auto S = [&](const char* n) { return sky.uniform(n); };
        skyLoc = {S("uInvViewProj"), S("uCameraPos"), S("uCloudCover"), S("uZenith"),
                  S("uHorizon"),     S("uGroundSky"), S("uSunDir"),     S("uSunColor")};
        glGenVertexArrays(1, &emptyVao);

        // The ground textures, one layer per kind.
        glGenTextures(1, &surfaces);
        glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_SRGB8_ALPHA8, kSurfaceTextureSize, kSurfaceTextureSize,
                     kSurfaceTextureCount, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (int k = 0; k < kSurfaceTextureCount; ++k) {
            std::vector<uint8_t> pixels = makeSurfaceTexture(static_cast<SurfaceTexture>(k), kSurfaceTextureSize);
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, k, kSurfaceTextureSize, kSurfaceTextureSize, 1, GL_RGBA,
                            GL_UNSIGNED_BYTE, pixels.data());
        }
        glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // Anisotropic filtering is nearly free on a GPU and costs more than
        // the rest of the frame in a software renderer (llvmpipe: 30 -> 67 ms).
        if (!softwareRenderer() && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
            glTexParameterf(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
        }
        GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            *error = "GL error " + std::to_string(err) + " while setting up the renderer";
            return false;
        }
        return true;
    }
};

// The system --------------------------------------------------------------------------

Renderer::Renderer(Engine& engine) : EngineSystem(engine) {}

Renderer::~Renderer() { detachContext(); }

void Renderer::attachContext(GlContext& context) {
    if (context_.get() == &context) return;
    detachContext();
    context_.reset(&context);
    failed_ = false;
}

void Renderer::detachContext() {
    if (gpu_) {
        GlContext* ctx = context_.get();
        if (ctx && ctx->makeCurrent()) {
            gpu_.reset();
        } else {
            // The context is gone and its objects with it; freeing them now
            // would call into no context.
            (void)gpu_.release();
        }
    }
    context_.reset();
}

bool Renderer::hasContext() const { return context_.get() != nullptr; }

RenderQuality Renderer::quality() const {
    if (qualityOverride) return *qualityOverride;
    return renderQualityFor(engine_.platform().qualityLevel);
}

void Renderer::add(MeshRenderer& renderer) {
    if (renderer.registered_) return;
    renderer.registered_ = true;
    meshRenderers_.emplace_back(&renderer);
}

void Renderer::add(Camera& camera) {
    if (camera.registered_) return;
    camera.registered_ = true;
    cameras_.emplace_back(&camera);
}

void Renderer::add(Light& light) {
    if (light.registered_) return;
    light.registered_ = true;
    lights_.emplace_back(&light);
}

Camera* Renderer::mainCamera() const {
    Camera* first = nullptr;
    for (const auto& ref : cameras_) {
        Camera* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (c->isMain || c->object().tag == "MainCamera") return c;
        if (!first) first = c;
    }
    return first;
}

void Renderer::render() {
    // Handles of destroyed components go, with or without a context.
    std::erase_if(meshRenderers_, [](const Ref<MeshRenderer>& r) { return !r; });
    std::erase_if(cameras_, [](const Ref<Camera>& r) { return !r; });
    std::erase_if(lights_, [](const Ref<Light>& r) { return !r; });

    stats_ = RenderStats{};
    GlContext* ctx = context_.get();
    if (!ctx || failed_ || !ctx->makeCurrent()) return;
    if (!gpu_) {
        auto gpu = std::make_unique<Gpu>();
        std::string error;
        if (!gpu->init(&error)) {
            engine_.log().error("The renderer cannot start, nothing will be drawn: " + error);
            failed_ = true;
            return;
        }
        gpu_ = std::move(gpu);
        engine_.log().info("Renderer: " + ctx->rendererName());
    }
    Gpu& g = *gpu_;
    ++g.frames;
    if (g.frames % 120 == 0) g.meshes.dropUnused();

    const Platform& platform = engine_.platform();
    const int width = std::max(1, platform.screenWidth), height = std::max(1, platform.screenHeight);
    const RenderQuality q = quality();
    const float scale = std::clamp(q.resolutionScale, 0.25f, 1.0f);
    const int sceneW = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int sceneH = std::max(1, static_cast<int>(std::lround(height * scale)));
    const bool scaled = sceneW != width || sceneH != height;
    if (!g.frame.ensure(width, height, !scaled) || (scaled && !g.scene.ensure(sceneW, sceneH, true))) {
        engine_.log().error("The renderer's framebuffers cannot be made; nothing will be drawn");
        failed_ = true;
        return;
    }
    if (!scaled) g.scene.release();
    stats_.width = width;
    stats_.height = height;
    stats_.sceneWidth = sceneW;
    stats_.sceneHeight = sceneH;

    Camera* camera = mainCamera();
    gl::Target& sceneTarget = scaled ? g.scene : g.frame;
    glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget.fbo());
    glViewport(0, 0, sceneW, sceneH);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    if (camera) {
        drawScene(*camera, sceneTarget, q);
        stats_.drewScene = true;
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.scene.fbo());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.frame.fbo());
        glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g.frame.fbo());
    g.ui.draw(engine_, width, height, stats_);

    if (ctx->hasWindow()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.frame.fbo());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    stats_.meshUploadBytes = g.meshes.takeUploadedBytes();
    g.frameValid = true;
}

namespace {

FrameLights gatherLights(const std::vector<Ref<Light>>& lights, const SkySettings& sky) {
    FrameLights out;
    const Light* sun = nullptr;
    const Light* ambient = nullptr;
    for (const auto& ref : lights) {
        const Light* l = ref.get();
        if (!l || !l->isActiveAndEnabled()) continue;
        if (l->type == LightType::Directional && !sun) sun = l;
        if (l->type == LightType::Ambient && !ambient) ambient = l;
    }
    if (sun) {
        out.sunDir = glm::normalize(sun->transform().forward());
        out.sunColor = toLinear(sun->color) * sun->intensity;
        out.sunShadows = sun->shadows;
    } else {
        // Default: high, from behind the left shoulder of a camera looking +z.
        glm::quat q = glm::angleAxis(glm::radians(35.0f), glm::vec3(0, 1, 0)) *
                      glm::angleAxis(glm::radians(50.0f), glm::vec3(1, 0, 0));
        out.sunDir = glm::normalize(q * glm::vec3(0, 0, 1));
        out.sunColor = toLinear(glm::vec3(1.0f, 0.96f, 0.90f)) * 1.1f;
    }
    if (ambient) {
        out.ambientSky = toLinear(ambient->color) * ambient->intensity;
        out.ambientGround = toLinear(ambient->groundColor) * ambient->intensity;
    } else {
        // The sky's colour, half desaturated: a shadow on white reads
        // cool, not blue.
        glm::vec3 c = toLinear(glm::mix(sky.horizonColor, sky.zenithColor, 0.5f));
        float grey = (c.r + c.g + c.b) / 3.0f;
        out.ambientSky = glm::mix(glm::vec3(grey), c, 0.5f) * 0.8f;
        out.ambientGround = toLinear(sky.groundColor) * 0.6f;
    }
    return out;
}

void setSkyUniforms(GLint zenith, GLint horizon, GLint ground, GLint sunDir, GLint sunColor, const SkySettings& sky,
                    const FrameLights& lights) {
    glm::vec3 z = toLinear(sky.zenithColor), h = toLinear(sky.horizonColor), gr = toLinear(sky.groundColor);
    glUniform3fv(zenith, 1, glm::value_ptr(z));
    glUniform3fv(horizon, 1, glm::value_ptr(h));
    glUniform3fv(ground, 1, glm::value_ptr(gr));
    glUniform3fv(sunDir, 1, glm::value_ptr(lights.sunDir));
    glUniform3fv(sunColor, 1, glm::value_ptr(lights.sunColor));
}

}  // namespace

void Renderer::drawScene(Camera& camera, gl::Target& target, const RenderQuality& q) {
    Gpu& g = *gpu_;
    const int w = target.width(), h = target.height();
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const glm::vec3 camPos = camera.transform().position();
    const glm::mat4 view = camera.viewMatrix();
    const glm::mat4 proj = camera.projectionMatrix(aspect);
    const glm::mat4 viewProj = proj * view;
    const Frustum frustum(viewProj);
    const FrameLights lights = gatherLights(lights_, sky);

    // The shadow volume: a sphere around the visible part of the view out to
    // the shadow distance, seen from the sun, its centre snapped to whole
    // texels so shadows do not shimmer as the camera moves.
    const bool shadows = q.shadowMapSize > 0 && lights.sunShadows;
    glm::mat4 lightViewProj(1.0f), shadowMatrix(1.0f);
    float shadowRadius = 0.0f;
    glm::mat3 lightRot(1.0f);
    glm::vec3 shadowCenter(0.0f);
    if (shadows) {
        const float nearD = camera.nearClipPlane;
        const float farD = std::min(camera.farClipPlane, q.shadowDistance);
        const float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
        const glm::mat4 camWorld = glm::inverse(view);
        glm::vec3 corners[8];
        glm::vec3 centroid(0.0f);
        for (int i = 0; i < 8; ++i) {
            float d = (i < 4) ? nearD : farD;
            float hy = d * tanHalf, hx = hy * aspect;
            glm::vec4 eye((i & 1) ? hx : -hx, (i & 2) ? hy : -hy, -d, 1.0f);
            corners[i] = glm::vec3(camWorld * eye);
            centroid += corners[i] / 8.0f;
        }
        for (const glm::vec3& c : corners) shadowRadius = std::max(shadowRadius, glm::length(c - centroid));
        shadowRadius = std::ceil(shadowRadius);
        glm::vec3 up = std::fabs(lights.sunDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        glm::quat lightQ = glm::quatLookAtLH(lights.sunDir, up);
        lightRot = glm::mat3_cast(lightQ);
        const float texel = 2.0f * shadowRadius / static_cast<float>(q.shadowMapSize);
        glm::vec3 ls = glm::transpose(lightRot) * centroid;
        ls.x = std::floor(ls.x / texel) * texel;
        ls.y = std::floor(ls.y / texel) * texel;
        shadowCenter = lightRot * ls;
        const float pullBack = 150.0f;  // casters up to this far behind the volume still cast
        glm::mat4 lightView = eyeFromPose(shadowCenter - lights.sunDir * (shadowRadius + pullBack), lightQ);
        glm::mat4 lightProj = glm::ortho(-shadowRadius, shadowRadius, -shadowRadius, shadowRadius, 0.0f,
                                         2.0f * shadowRadius + pullBack);
        lightViewProj = lightProj * lightView;
        glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
        shadowMatrix = bias * lightViewProj;
    }

    // What to draw.
    g.opaque.clear();
    g.blended.clear();
    g.casters.clear();
    for (const auto& ref : meshRenderers_) {
        MeshRenderer* r = ref.get();
        if (!r || !r->mesh || r->mesh->indices.empty() || !r->isActiveAndEnabled()) continue;
        const glm::mat4 model = r->transform().localToWorldMatrix();
        const glm::vec3 center = glm::vec3(model * glm::vec4(r->mesh->boundsCenter(), 1.0f));
        const float maxScale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                         glm::length(glm::vec3(model[2]))});
        const float radius = r->mesh->boundsRadius() * maxScale;
        const Material* material = r->material ? r->material.get() : &defaultMaterial();
        const bool visible = frustum.sees(center, radius);
        bool casts = false;
        if (shadows && r->castShadows && material->color.a >= 1.0f && !material->unlit) {
            glm::vec3 ls = glm::transpose(lightRot) * (center - shadowCenter);
            casts = std::fabs(ls.x) <= shadowRadius + radius && std::fabs(ls.y) <= shadowRadius + radius;
        }
        if (!visible && !casts) continue;
        GpuMesh* gm = g.meshes.upload(r->mesh);
        Draw d{gm, material, model, r->mesh->triangleCount(), r->receiveShadows, glm::length(center - camPos)};
        if (casts) g.casters.push_back(d);
        if (visible) (material->color.a < 1.0f ? g.blended : g.opaque).push_back(d);
    }
    // Particle emitters: one blended draw of camera-facing quads each.
    if (ParticleEmitters* emitters = engine_.findSystem<ParticleEmitters>()) {
        const glm::vec3 camRight = camera.transform().right(), camUp = camera.transform().up();
        for (ParticleEmitter* e : emitters->active()) {
            if (e->particleCount() == 0) continue;
            const std::shared_ptr<Mesh>& mesh = e->buildQuads(camRight, camUp);
            if (!frustum.sees(mesh->boundsCenter(), mesh->boundsRadius())) continue;
            g.blended.push_back(Draw{g.meshes.upload(mesh), e->material().get(), glm::mat4(1.0f), mesh->triangleCount(), false,
                                     glm::length(mesh->boundsCenter() - camPos)});
        }
    }

    // Shadow pass: back faces into the map (front faces culled), so a lit
    // face never shadows itself.
    const bool shadowPass = shadows && !g.casters.empty() && g.shadowMap.ensure(q.shadowMapSize);
    if (shadowPass) {
        glBindFramebuffer(GL_FRAMEBUFFER, g.shadowMap.fbo());
        glViewport(0, 0, q.shadowMapSize, q.shadowMapSize);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_FRONT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 2.0f);
        g.shadow.use();
        glUniformMatrix4fv(g.shadowLoc.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
        for (const Draw& d : g.casters) {
            glUniformMatrix4fv(g.shadowLoc.model, 1, GL_FALSE, glm::value_ptr(d.model));
            glBindVertexArray(d.mesh->vao);
            glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
            stats_.triangles += d.triangles;
        }
        stats_.shadowDrawCalls = static_cast<int>(g.casters.size());
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Scene pass.
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo());
    glViewport(0, 0, w, h);
    const glm::vec4 bg = camera.backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    auto& L = g.litLoc;
    g.lit.use();
    glUniformMatrix4fv(L.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(L.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
    const float texelWorld = shadows ? 2.0f * shadowRadius / static_cast<float>(q.shadowMapSize) : 0.0f;
    glUniform1f(L.shadowNormalOffset, texelWorld * 1.5f);
    glUniform3fv(L.cameraPos, 1, glm::value_ptr(camPos));
    glUniform3fv(L.ambientSky, 1, glm::value_ptr(lights.ambientSky));
    glUniform3fv(L.ambientGround, 1, glm::value_ptr(lights.ambientGround));
    const glm::vec3 skyAverage = toLinear(glm::mix(sky.horizonColor, sky.zenithColor, 0.4f));
    glUniform3fv(L.skyAverage, 1, glm::value_ptr(skyAverage));
    glUniform1i(L.shadowMode, shadowPass ? (q.softShadows ? 2 : 1) : 0);
    glUniform1f(L.shadowTexel, shadows ? 1.0f / static_cast<float>(q.shadowMapSize) : 0.0f);
    glUniform2f(L.shadowFade, q.shadowDistance * 0.8f, q.shadowDistance);
    glUniform1i(L.reflections, q.reflections ? 1 : 0);
    glUniform1f(L.fogDensity, q.fog ? sky.fogDensity : 0.0f);
    // Fog takes the colour of the sky just above the horizon.
    const glm::vec3 fogColor = toLinear(glm::mix(sky.horizonColor, sky.zenithColor, 0.1f));
    glUniform3fv(L.fogColor, 1, glm::value_ptr(fogColor));
    glUniform1i(L.surface, 0);
    glUniform1i(L.shadowMap, 1);
    setSkyUniforms(L.zenith, L.horizon, L.groundSky, L.sunDir, L.sunColor, sky, lights);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, g.surfaces);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowPass ? g.shadowMap.texture() : 0);
    glActiveTexture(GL_TEXTURE0);

    // Fewer state changes: opaque draws grouped by material, then mesh.
    std::sort(g.opaque.begin(), g.opaque.end(), [](const Draw& a, const Draw& b) {
        return a.material != b.material ? a.material < b.material : a.mesh < b.mesh;
    });
    std::sort(g.blended.begin(), g.blended.end(), [](const Draw& a, const Draw& b) { return a.depth > b.depth; });

    const Material* current = nullptr;
    auto drawList = [&](const std::vector<Draw>& list) {
        for (const Draw& d : list) {
            if (d.material != current) {
                current = d.material;
                glm::vec4 c(toLinear(glm::vec3(current->color)), current->color.a);
                glUniform4fv(L.color, 1, glm::value_ptr(c));
                glUniform1i(L.finish, static_cast<int>(current->finish));
                glUniform1i(L.layer, current->texture == SurfaceTexture::None ? -1 : static_cast<int>(current->texture));
                glUniform1f(L.texScale, current->textureScale > 0.0f ? current->textureScale : 1.0f);
                glUniform1i(L.unlit, current->unlit ? 1 : 0);
                glUniform1i(L.softSpot, current->softSpot ? 1 : 0);
            }
            glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(d.model)));
            glUniformMatrix4fv(L.model, 1, GL_FALSE, glm::value_ptr(d.model));
            glUniformMatrix3fv(L.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
            glUniform1i(L.receiveShadows, d.receiveShadows ? 1 : 0);
            glBindVertexArray(d.mesh->vao);
            glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
            stats_.triangles += d.triangles;
            ++stats_.drawCalls;
        }
    };
    drawList(g.opaque);

    // The sky fills what no surface covered (drawn after them, so only there).
    if (camera.clear == CameraClear::Sky) {
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        g.sky.use();
        glm::mat4 inv = glm::inverse(viewProj);
        glUniformMatrix4fv(g.skyLoc.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
        glUniform3fv(g.skyLoc.cameraPos, 1, glm::value_ptr(camPos));
        glUniform1f(g.skyLoc.cloudCover, q.clouds ? std::clamp(sky.cloudCover, 0.0f, 1.0f) : 0.0f);
        setSkyUniforms(g.skyLoc.zenith, g.skyLoc.horizon, g.skyLoc.groundSky, g.skyLoc.sunDir, g.skyLoc.sunColor, sky,
                       lights);
        glBindVertexArray(g.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
    }

    g.worldText.draw(engine_, viewProj, stats_);

    if (!g.blended.empty()) {
        g.lit.use();
        current = nullptr;
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
        drawList(g.blended);
        glDisable(GL_BLEND);
    }
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

bool Renderer::readFrame(FramePixels& out) const {
    GlContext* ctx = context_.get();
    if (!gpu_ || !gpu_->frameValid || !ctx || !ctx->makeCurrent()) return false;
    const gl::Target& f = gpu_->frame;
    out.width = f.width();
    out.height = f.height();
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    std::vector<uint8_t> bottomUp(out.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f.fbo());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    for (int y = 0; y < out.height; ++y) {
        std::copy_n(&bottomUp[static_cast<std::size_t>(out.height - 1 - y) * row], row,
                    &out.rgba[static_cast<std::size_t>(y) * row]);
    }
    return true;
}

bool Renderer::saveScreenshot(const std::filesystem::path& png) const {
    FramePixels pixels;
    if (!readFrame(pixels)) {
        engine_.log().error("No screenshot written to " + png.string() + ": no frame has been drawn");
        return false;
    }
    std::string error;
    if (!writePng(png, pixels.width, pixels.height, pixels.rgba.data(), &error)) {
        engine_.log().error("The screenshot " + png.string() + " cannot be written: " + error);
        return false;
    }
    return true;
}

bool saveScreenshot(const std::filesystem::path& png) {
    Engine* engine = Engine::currentOrNull();
    Renderer* renderer = engine ? engine->findSystem<Renderer>() : nullptr;
    if (!renderer) {
        if (engine) engine->log().error("No screenshot written to " + png.string() + ": there is no renderer");
        return false;
    }
    return renderer->saveScreenshot(png);
}

}  // namespace cs
