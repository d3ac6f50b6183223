#include "content/SurfaceEffects.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/render/ParticleEmitter.h"
#include "vehicle/ParticleSpeedController.h"

namespace cs {

namespace {

// How far below the wheel's centre the smoke starts: about a tyre radius.
constexpr float kContactDrop = 0.3f;

struct Puff {
    glm::vec4 color;
    float rate, lifetime, size, growth, speed, rise;
};

void buildPuffs(SceneObject& root, const Puff& look) {
    SceneObject& o = Engine::current().createObject("Emitter", &root.transform());
    o.transform().localPosition = {0.0f, -kContactDrop, 0.0f};
    o.transform().setLocalEulerAngles({-90.0f, 0.0f, 0.0f});  // +z up: puffs leave upwards
    ParticleEmitter& e = o.addComponent<ParticleEmitter>();
    e.setEmitting(false);
    e.rateOverTime = look.rate;
    e.startLifetime = look.lifetime;
    e.startSize = look.size;
    e.sizeJitter = 0.3f;
    e.endSizeFactor = look.growth;
    e.startSpeed = look.speed;
    e.spreadAngle = 70.0f;
    e.shapeRadius = 0.12f;
    e.startColor = look.color;
    e.endAlpha = 0.0f;
    e.gravityModifier = -look.rise;  // warm smoke climbs slowly
    e.drag = 1.5f;
    e.groundFade = 0.5f;  // over half a puff's size above the road
    e.maxParticles = 80;
}

}  // namespace

void registerSurfaceEffects(Engine& engine) {
    engine.resources().registerTemplate(kTyreSmokeTemplate, "TyreSmoke", [](SceneObject& root) {
        buildPuffs(root, {{0.88f, 0.88f, 0.90f, 0.26f}, 13.0f, 1.6f, 0.5f, 3.2f, 1.4f, 0.04f});
    });
    engine.resources().registerTemplate(kGrassDustTemplate, "GrassDust", [](SceneObject& root) {
        buildPuffs(root, {{0.62f, 0.55f, 0.40f, 0.35f}, 8.0f, 1.2f, 0.4f, 2.6f, 1.8f, 0.0f});
    });
}

void addSpeedEffect(SceneObject& lens) {
    Engine& e = Engine::current();
    // Faint motes born in a wide ball well ahead of the lens, flying towards
    // it. At rest they fade out far away; the faster the car, the faster the
    // controller runs them and the closer they rush past (they live in the
    // world, so the car's own speed sweeps them by too).
    SceneObject& o = e.createObject("SpeedEffect", &lens.transform());
    o.transform().localPosition = {0.0f, 1.5f, 40.0f};
    o.transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
    ParticleEmitter& fx = o.addComponent<ParticleEmitter>();
    fx.rateOverTime = 30.0f;
    fx.startLifetime = 1.6f;
    fx.startSize = 0.9f;
    fx.startSpeed = 6.0f;
    fx.spreadAngle = 10.0f;
    fx.shapeRadius = 14.0f;
    fx.startColor = {0.95f, 0.95f, 0.92f, 0.12f};
    fx.endAlpha = 0.0f;
    fx.maxParticles = 200;
    SceneObject& holder = e.createObject("ParticleSpeedController");
    holder.addComponent<ParticleSpeedController>().system = &fx;
}

}  // namespace cs
