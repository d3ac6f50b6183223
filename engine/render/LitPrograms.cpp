/*
 * Turns a material and the frame's settings into a LitKey, and each distinct key into one compiled
 * GL program. LitPrograms::get looks up the key's code in programs_, then in failed_, and builds
 * only when neither has it.
 */
#include "engine/render/LitPrograms_internal.h"

#include "engine/render/Material.h"
#include "engine/render/Shaders_internal.h"

namespace cs {

LitKey LitKey::of(const Material& m, bool receiveShadows, int shadowTaps, bool reflections, bool fog) {
    LitKey k;
    k.textured = m.texture != SurfaceTexture::None;
    k.softSpot = m.softSpot;
    k.fog = fog;
    k.unlit = m.unlit;
    if (k.unlit) return k;  // no light, so no finish, shadow or reflection
    k.finish = static_cast<uint8_t>(m.finish);
    k.shadows = receiveShadows ? static_cast<uint8_t>(shadowTaps) : 0;
    k.reflections = reflections && m.finish != Finish::Matte;
    return k;
}

// Bits 0-1 hold the finish and bits 5-6 the shadows, so shadows must stay below 4 or it would
// spill into the reflections bit. Gloss, textured, shadows 2 and fog give 1 + 4 + 64 + 256 = 325.
uint32_t LitKey::code() const {
    return static_cast<uint32_t>(finish) | (textured ? 1u << 2 : 0u) | (unlit ? 1u << 3 : 0u) |
           (softSpot ? 1u << 4 : 0u) | (static_cast<uint32_t>(shadows) << 5) | (reflections ? 1u << 7 : 0u) |
           (fog ? 1u << 8 : 0u);
}

std::string LitKey::defines() const {
    auto line = [](const char* name, int v) { return std::string("#define ") + name + " " + std::to_string(v) + "\n"; };
    return line("FINISH", finish) + line("TEXTURED", textured) + line("UNLIT", unlit) + line("SOFT_SPOT", softSpot) +
           line("SHADOWS", shadows) + line("REFLECTIONS", reflections) + line("FOG", fog);
}

LitProgram* LitPrograms::get(const LitKey& key) {
    if (auto it = programs_.find(key.code()); it != programs_.end()) return it->second.get();
    if (failed_.contains(key.code())) return nullptr;
    auto p = std::make_unique<LitProgram>();
    const std::string head = "#version 330 core\n" + key.defines();
    const std::string vertex = head + shaders::kLitVertex;
    const std::string fragment = head + shaders::kLitFragmentHead + shaders::kLitFragment;
    const std::string name = "lit-" + std::to_string(key.code());
    if (!p->program.build(name.c_str(), vertex.c_str(), fragment.c_str(), &error_, cache_)) {
        // Remembered, so that a variant that does not build is not compiled again at each request.
        failed_.insert(key.code());
        return nullptr;
    }
    auto L = [&](const char* n) { return p->program.uniform(n); };
    // Filled by position: the names must keep the order of the members of loc.
    p->loc = {L("uViewProj"), L("uModel"), L("uNormalMatrix"), L("uShadowMatrix"), L("uShadowNormalOffset"),
              L("uCameraPos"), L("uAmbientSky"), L("uAmbientGround"), L("uSkyAverage"), L("uColor"),
              L("uLayer"), L("uTexScale"), L("uShadowTexel"), L("uShadowFade"), L("uFogDensity"),
              L("uFogColor"), L("uSurface"), L("uShadowMap"), L("uZenith"), L("uHorizon"), L("uGroundSky"),
              L("uSunDir"), L("uSunColor")};
    // The program lives on the heap, so this pointer stays valid when the map grows.
    LitProgram* out = p.get();
    programs_.emplace(key.code(), std::move(p));
    return out;
}

}  // namespace cs
