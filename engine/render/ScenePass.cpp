// The 3D scene through the main camera, in named stages that run in this
// order: fit the shadow volume, collect draws, shadow pass, opaque pass,
// sky, world text, blended pass, particles. Each stage's time goes into the
// frame profile.

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Occlusion.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/RendererGpu_internal.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace cs {

using detail::defaultMaterial;
using detail::Draw;
using detail::eyeFromPose;
using detail::FrameLights;
using detail::Frustum;
using detail::toLinear;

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

// Times the stages: each mark ends the stage running since the last one.
class StageClock {
public:
    StageClock(FrameProfile& profile, bool waitForGl) : profile_(profile), wait_(waitForGl) {}
    void end(FrameProfile::Stage stage) {
        if (wait_) glFinish();
        const auto now = std::chrono::steady_clock::now();
        profile_.ms[stage] += std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
    }

private:
    FrameProfile& profile_;
    bool wait_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The sun's view of the part of the scene the camera sees shadows in, in
// light space (x, y across the sun's rays, z along them).
struct ShadowVolume {
    bool on = false;
    glm::mat3 lightRot{1.0f};
    glm::quat lightQ{1.0f, 0.0f, 0.0f, 0.0f};
    // The slice of the view that gets shadows (near plane to the shadow
    // distance): its light-space box.
    glm::vec3 sliceMin{0.0f}, sliceMax{0.0f};
    // The box of the casters that can shadow the slice, grown as they are collected.
    glm::vec3 castersMin{std::numeric_limits<float>::max()}, castersMax{-std::numeric_limits<float>::max()};
    // Set by finish(): the map's matrices and metres per texel.
    glm::mat4 lightViewProj{1.0f}, shadowMatrix{1.0f};
    float texelWorld = 0.0f;

    glm::vec3 toLight(const glm::vec3& world) const { return glm::transpose(lightRot) * world; }
    // A caster whose light-space footprint meets the slice's and that does
    // not lie wholly beyond it along the rays.
    bool reaches(const glm::vec3& ls, float radius) const {
        return ls.x + radius >= sliceMin.x && ls.x - radius <= sliceMax.x && ls.y + radius >= sliceMin.y &&
               ls.y - radius <= sliceMax.y && ls.z - radius <= sliceMax.z;
    }
    void addCaster(const glm::vec3& ls, float radius) {
        castersMin = glm::min(castersMin, ls - glm::vec3(radius));
        castersMax = glm::max(castersMax, ls + glm::vec3(radius));
    }
    bool hasCasters() const { return castersMin.x <= castersMax.x; }

    // The map covers where the casters' box meets the slice's across the
    // rays (a square, whole metres, its centre on whole texels, so shadows
    // do not shimmer as the camera moves), and reaches along them from the
    // nearest caster to the farthest thing shadowed.
    void finish(int mapSize) {
        if (!on || !hasCasters()) return;
        const glm::vec2 lo = glm::max(glm::vec2(sliceMin), glm::vec2(castersMin));
        const glm::vec2 hi = glm::min(glm::vec2(sliceMax), glm::vec2(castersMax));
        const float half = std::max(2.0f, std::ceil(0.5f * std::max({hi.x - lo.x, hi.y - lo.y, 0.0f})));
        const float texel = 2.0f * half / static_cast<float>(mapSize);
        glm::vec2 center = 0.5f * (lo + hi);
        center = glm::floor(center / texel) * texel;
        const float zNear = std::floor(castersMin.z) - 1.0f;
        const float zFar = std::ceil(std::max(sliceMax.z, castersMax.z)) + 1.0f;
        const glm::mat4 lightView = eyeFromPose(lightRot * glm::vec3(center, zNear), lightQ);
        const glm::mat4 lightProj = glm::ortho(-half, half, -half, half, 0.0f, zFar - zNear);
        lightViewProj = lightProj * lightView;
        const glm::mat4 bias =
            glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
        shadowMatrix = bias * lightViewProj;
        texelWorld = texel;
    }
};

// The light-space box of the view's slice out to the shadow distance; the
// casters are added while the draws are collected.
ShadowVolume fitShadowVolume(const Camera& camera, const glm::mat4& view, float aspect, const RenderQuality& q,
                             const FrameLights& lights) {
    ShadowVolume v;
    v.on = q.shadowMapSize > 0 && lights.sunShadows;
    if (!v.on) return v;
    const float nearD = camera.nearClipPlane;
    const float farD = std::min(camera.farClipPlane, q.shadowDistance);
    const float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    const glm::mat4 camWorld = glm::inverse(view);
    glm::vec3 up = std::fabs(lights.sunDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    v.lightQ = glm::quatLookAtLH(lights.sunDir, up);
    v.lightRot = glm::mat3_cast(v.lightQ);
    v.sliceMin = glm::vec3(std::numeric_limits<float>::max());
    v.sliceMax = glm::vec3(-std::numeric_limits<float>::max());
    for (int i = 0; i < 8; ++i) {
        float d = (i < 4) ? nearD : farD;
        float hy = d * tanHalf, hx = hy * aspect;
        glm::vec4 eye((i & 1) ? hx : -hx, (i & 2) ? hy : -hy, -d, 1.0f);
        const glm::vec3 ls = v.toLight(glm::vec3(camWorld * eye));
        v.sliceMin = glm::min(v.sliceMin, ls);
        v.sliceMax = glm::max(v.sliceMax, ls);
    }
    return v;
}

// The occluders in view and within their range drawn into the coarse depth
// picture; false when there are none.
bool drawOccluders(OcclusionBuffer& buffer, const std::vector<Ref<Occluders>>& sets, const glm::mat4& viewProj,
                   const Camera& camera, const Frustum& frustum, const glm::vec3& camPos) {
    bool begun = false;
    for (const auto& ref : sets) {
        const Occluders* set = ref.get();
        if (!set || !set->isActiveAndEnabled()) continue;
        for (const OccluderBox& box : set->boxes) {
            const float radius = glm::length(box.halfSize);
            if (glm::length(box.centre - camPos) - radius > set->range || !frustum.sees(box.centre, radius)) continue;
            if (!begun) {
                buffer.begin(viewProj, camPos, camera.nearClipPlane);
                begun = true;
            }
            buffer.addBox(box);
        }
    }
    return begun && !buffer.empty();
}

// The world box of a mesh's own box placed by model.
void worldBox(const Mesh& mesh, const glm::mat4& model, glm::vec3& lo, glm::vec3& hi) {
    const glm::vec3 c = glm::vec3(model * glm::vec4((mesh.boundsMin() + mesh.boundsMax()) * 0.5f, 1.0f));
    const glm::vec3 e = (mesh.boundsMax() - mesh.boundsMin()) * 0.5f;
    const glm::mat3 m(model);
    const glm::vec3 reach = glm::abs(m[0]) * e.x + glm::abs(m[1]) * e.y + glm::abs(m[2]) * e.z;
    lo = c - reach;
    hi = c + reach;
}

// Visible meshes (opaque or blended), shadow casters and particle batches;
// meshes are uploaded here when they changed. Casters grow the shadow
// volume's box. A mesh wholly behind the occluders is not drawn (it may
// still cast a shadow into view).
void collectDraws(Renderer::Gpu& g, const std::vector<Ref<MeshRenderer>>& meshRenderers,
                  const std::vector<Ref<Occluders>>& occluders, Engine& engine, const Camera& camera,
                  const glm::mat4& viewProj, const Frustum& frustum, ShadowVolume& shadow, const glm::vec3& camPos,
                  RenderStats& stats) {
    g.opaque.clear();
    g.blended.clear();
    g.casters.clear();
    g.puffs.clear();
    const bool occlusion = drawOccluders(g.occlusion, occluders, viewProj, camera, frustum, camPos);
    for (const auto& ref : meshRenderers) {
        MeshRenderer* r = ref.get();
        if (!r || !r->mesh || r->mesh->indices.empty() || !r->isActiveAndEnabled()) continue;
        if (r->withoutShadowMap && shadow.on) continue;
        if (r->shadowOnly && !shadow.on) continue;
        const glm::mat4 model = r->transform().localToWorldMatrix();
        const glm::vec3 center = glm::vec3(model * glm::vec4(r->mesh->boundsCenter(), 1.0f));
        const float maxScale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                         glm::length(glm::vec3(model[2]))});
        const float radius = r->mesh->boundsRadius() * maxScale;
        const Material* material = r->material ? r->material.get() : &defaultMaterial();
        bool visible = !r->shadowOnly && frustum.sees(center, radius);
        if (visible && occlusion && glm::length(center - camPos) > radius) {
            glm::vec3 lo, hi;
            worldBox(*r->mesh, model, lo, hi);
            if (g.occlusion.hidden(lo, hi)) {
                visible = false;
                ++stats.occludedDraws;
            }
        }
        bool casts = false;
        const bool nearEnoughToCast =
            r->shadowCastDistance <= 0.0f || glm::length(center - camPos) - radius <= r->shadowCastDistance;
        if (shadow.on && r->castShadows && nearEnoughToCast && material->color.a >= 1.0f && !material->unlit) {
            const glm::vec3 ls = shadow.toLight(center);
            casts = shadow.reaches(ls, radius);
            if (casts) shadow.addCaster(ls, radius);
        }
        if (!visible && !casts) continue;
        GpuMesh* gm = g.meshes.upload(r->mesh);
        Draw d{gm, material, model, r->mesh->triangleCount(), r->receiveShadows, glm::length(center - camPos)};
        d.underlay = r->underlay;
        if (casts) g.casters.push_back(d);
        if (visible) (material->color.a < 1.0f ? g.blended : g.opaque).push_back(d);
    }
    // Particle emitters: one draw of camera-facing quads each.
    if (ParticleEmitters* emitters = engine.findSystem<ParticleEmitters>()) {
        const glm::vec3 camRight = camera.transform().right(), camUp = camera.transform().up();
        for (ParticleEmitter* e : emitters->active()) {
            if (e->particleCount() == 0) continue;
            const std::shared_ptr<Mesh>& mesh = e->buildQuads(camRight, camUp);
            if (!frustum.sees(mesh->boundsCenter(), mesh->boundsRadius())) continue;
            g.puffs.push_back(ParticlePass::Batch{g.meshes.upload(mesh), e->material().get(), mesh->triangleCount(),
                                                  glm::length(mesh->boundsCenter() - camPos)});
        }
    }
}

// Back faces into the map (front faces culled), so a lit face never
// shadows itself. False when nothing was drawn into it.
bool shadowPass(Renderer::Gpu& g, const ShadowVolume& shadow, const RenderQuality& q, RenderStats& stats) {
    if (!shadow.on || g.casters.empty() || !shadow.hasCasters() || !g.shadowMap.ensure(q.shadowMapSize)) return false;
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
    glUniformMatrix4fv(g.shadowLoc.lightViewProj, 1, GL_FALSE, glm::value_ptr(shadow.lightViewProj));
    for (const Draw& d : g.casters) {
        glUniformMatrix4fv(g.shadowLoc.model, 1, GL_FALSE, glm::value_ptr(d.model));
        glBindVertexArray(d.mesh->vao);
        glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
        stats.triangles += d.triangles;
        stats.shadowTriangles += d.triangles;
    }
    stats.shadowDrawCalls = static_cast<int>(g.casters.size());
    glDisable(GL_POLYGON_OFFSET_FILL);
    return true;
}

struct LitFrame {
    glm::mat4 viewProj;
    glm::vec3 camPos;
    const FrameLights& lights;
    const SkySettings& sky;
    const RenderQuality& q;
    const ShadowVolume& shadow;
    int shadowTaps;  // 0 when no shadow map was drawn
    bool fog;
    int64_t frame;
};

// The uniforms every lit variant shares in a frame.
void setFrameUniforms(LitProgram& p, const LitFrame& f) {
    auto& L = p.loc;
    glUniformMatrix4fv(L.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(L.shadowMatrix, 1, GL_FALSE, glm::value_ptr(f.shadow.shadowMatrix));
    glUniform1f(L.shadowNormalOffset, f.shadow.texelWorld * 1.5f);
    glUniform3fv(L.cameraPos, 1, glm::value_ptr(f.camPos));
    glUniform3fv(L.ambientSky, 1, glm::value_ptr(f.lights.ambientSky));
    glUniform3fv(L.ambientGround, 1, glm::value_ptr(f.lights.ambientGround));
    const glm::vec3 skyAverage = toLinear(glm::mix(f.sky.horizonColor, f.sky.zenithColor, 0.4f));
    glUniform3fv(L.skyAverage, 1, glm::value_ptr(skyAverage));
    glUniform1f(L.shadowTexel, f.shadow.on ? 1.0f / static_cast<float>(f.q.shadowMapSize) : 0.0f);
    glUniform2f(L.shadowFade, f.q.shadowDistance * 0.8f, f.q.shadowDistance);
    glUniform1f(L.fogDensity, f.fog ? f.sky.fogDensity : 0.0f);
    glUniform3fv(L.fogColor, 1, glm::value_ptr(toLinear(glm::mix(f.sky.horizonColor, f.sky.zenithColor, 0.1f))));
    glUniform1i(L.surface, 0);
    glUniform1i(L.shadowMap, 1);
    setSkyUniforms(L.zenith, L.horizon, L.groundSky, L.sunDir, L.sunColor, f.sky, f.lights);
    p.frameSet = f.frame;
}

LitKey keyOf(const Draw& d, const LitFrame& f) {
    return LitKey::of(*d.material, d.receiveShadows, f.shadowTaps, f.q.reflections, f.fog);
}

void assignVariants(std::vector<Draw>& list, const LitFrame& f) {
    for (Draw& d : list) d.variant = keyOf(d, f).code();
}

// Draws a list with the lit program's variants, switching program and
// setting a material's uniforms only when they change.
void drawLit(Renderer::Gpu& g, const std::vector<Draw>& list, const LitFrame& f, RenderStats& stats) {
    LitProgram* program = nullptr;
    uint32_t variant = UINT32_MAX;
    const Material* current = nullptr;
    for (const Draw& d : list) {
        if (d.variant != variant) {
            variant = d.variant;
            current = nullptr;
            program = g.lit.get(keyOf(d, f));
            if (program) {
                program->program.use();
                if (program->frameSet != f.frame) setFrameUniforms(*program, f);
            }
        }
        if (!program) continue;  // the variant does not build (logged once)
        auto& L = program->loc;
        if (d.material != current) {
            current = d.material;
            glm::vec4 c(toLinear(glm::vec3(current->color)), current->color.a);
            glUniform4fv(L.color, 1, glm::value_ptr(c));
            glUniform1i(L.layer, current->texture == SurfaceTexture::None ? 0 : static_cast<int>(current->texture));
            glUniform1f(L.texScale, current->textureScale > 0.0f ? current->textureScale : 1.0f);
        }
        glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(d.model)));
        glUniformMatrix4fv(L.model, 1, GL_FALSE, glm::value_ptr(d.model));
        glUniformMatrix3fv(L.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
        glBindVertexArray(d.mesh->vao);
        glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
        stats.triangles += d.triangles;
        ++stats.drawCalls;
    }
}

// Clears the target and draws the opaque surfaces nearest first, whatever
// their program: a software renderer pays for every pixel it shades and
// little for a change of program, so what a near surface hides should fail
// the depth test before it is shaded.
void opaquePass(Renderer::Gpu& g, const Camera& camera, const detail::DrawTarget& target, const LitFrame& f,
                RenderStats& stats) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, target.width, target.height);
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

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, g.surfaces);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, f.shadowTaps > 0 ? g.shadowMap.texture() : 0);
    glActiveTexture(GL_TEXTURE0);

    assignVariants(g.opaque, f);
    // Nearest first (a track's buildings, ground and road overlap);
    // underlays (the ground under roads) after the rest. Grouping by program
    // first shaded far surfaces that nearer ones of a later program covered:
    // instructions of a frame at the spawn, high, Vladi 464 -> 419M, the
    // drift track 282 -> 274M.
    std::sort(g.opaque.begin(), g.opaque.end(), [](const Draw& a, const Draw& b) {
        if (a.underlay != b.underlay) return b.underlay;
        return a.depth < b.depth;
    });
    drawLit(g, g.opaque, f, stats);
}

// The sky fills what no surface covered (drawn after them, so only there).
void skyPass(Renderer::Gpu& g, const LitFrame& f, RenderStats& stats) {
    const SkyPass::Look look{toLinear(f.sky.zenithColor), toLinear(f.sky.horizonColor), toLinear(f.sky.groundColor),
                             f.lights.sunDir, f.lights.sunColor,
                             f.q.clouds ? std::clamp(f.sky.cloudCover, 0.0f, 1.0f) : 0.0f};
    g.sky.draw(f.viewProj, f.camPos, look, stats);
}

// See-through surfaces, farthest first, with the lit program's variants.
void blendedPass(Renderer::Gpu& g, const LitFrame& f, RenderStats& stats) {
    if (g.blended.empty()) return;
    assignVariants(g.blended, f);
    std::sort(g.blended.begin(), g.blended.end(), [](const Draw& a, const Draw& b) { return a.depth > b.depth; });
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    drawLit(g, g.blended, f, stats);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

}  // namespace

void Renderer::drawScene(Camera& camera, const detail::DrawTarget& target, const RenderQuality& q) {
    Gpu& g = *gpu_;
    StageClock clock(profile_, profileStages);
    const float aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
    const glm::vec3 camPos = camera.transform().position();
    const glm::mat4 view = camera.viewMatrix();
    const glm::mat4 viewProj = camera.projectionMatrix(aspect) * view;
    const Frustum frustum(viewProj);
    const FrameLights lights = gatherLights(lights_, sky);

    ShadowVolume shadow = fitShadowVolume(camera, view, aspect, q, lights);
    clock.end(FrameProfile::FitShadowVolume);
    static const std::vector<Ref<Occluders>> none;
    collectDraws(g, meshRenderers_, occlusionCulling ? occluders_ : none, engine_, camera, viewProj, frustum, shadow, camPos, stats_);
    clock.end(FrameProfile::CollectDraws);
    shadow.finish(q.shadowMapSize);
    clock.end(FrameProfile::FitShadowVolume);
    const bool shadowDrawn = shadowPass(g, shadow, q, stats_);
    clock.end(FrameProfile::ShadowPass);
    // Four taps on every shadowed pixel cost a software renderer more than a
    // third of the opaque pass; there one tap (filtered over 2 x 2 texels) serves.
    const int shadowTaps = shadowDrawn ? (q.softShadows && !g.software ? 2 : 1) : 0;
    const LitFrame lit{viewProj, camPos, lights, sky, q, shadow, shadowTaps, q.fog && sky.fogDensity > 0.0f, g.frames};
    opaquePass(g, camera, target, lit, stats_);
    clock.end(FrameProfile::OpaquePass);
    if (camera.clear == CameraClear::Sky) skyPass(g, lit, stats_);
    clock.end(FrameProfile::Sky);
    g.worldText.draw(engine_, viewProj, stats_);
    clock.end(FrameProfile::WorldText);
    blendedPass(g, lit, stats_);
    clock.end(FrameProfile::BlendedPass);
    const glm::vec3 fogColor = toLinear(glm::mix(sky.horizonColor, sky.zenithColor, 0.1f));
    g.particles.draw(g.puffs, {viewProj, camPos, q.fog ? sky.fogDensity : 0.0f, fogColor}, stats_);
    clock.end(FrameProfile::Particles);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

}  // namespace cs
