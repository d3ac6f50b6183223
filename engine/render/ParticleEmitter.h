#pragma once
// A particle effect: small camera-facing quads born at the object's position,
// flying off along its forward (+z) within a cone, falling with gravity and
// fading out over their lifetime. Particles live in world space: moving the
// emitter leaves the ones already emitted where they are (smoke trails).
//
//   auto& smoke = wheel.addComponent<cs::ParticleEmitter>();
//   smoke.rateOverTime = 40.0f;            // per second while emitting
//   smoke.startColor = {0.85f, 0.85f, 0.85f, 0.6f};
//   smoke.setEmitting(sliding);            // each frame
//   smoke.emit(20);                        // a burst
//
// update() advances them by the scaled frame time times simulationSpeed. The
// renderer draws each active emitter in one blended draw call; while nothing
// draws the scene (sceneShown) no particle is born or kept. Random choices come from the emitter's own
// generator, so a given seed and frame sequence gives the same particles.
// Each frame only ages the particles and retires the old ones; their motion,
// fading and growth are worked out when someone looks (particles(), the
// renderer), step by step with the same arithmetic, so what is seen is
// exactly what stepping them every frame gives, and a run that draws nothing
// (headless) pays for little more than the births.

#include "engine/core/Component.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace cs {

struct Particle {
    glm::vec3 position{0.0f};  // world
    glm::vec3 velocity{0.0f};  // world, m/s
    float age = 0.0f;          // simulated seconds since birth
    float lifetime = 1.0f;     // simulated seconds
    float size = 1.0f;         // quad edge, m
    float birthSize = 1.0f;    // size at birth; size grows from it to birthSize * endSizeFactor
    glm::vec4 color{1.0f};     // display colour; alpha fades with age
    float floor = 0.0f;        // world height of the emitter when it was born (see groundFade)
};

class ParticleEmitter : public Component {
public:
    float rateOverTime = 10.0f;       // particles per simulated second
    float startLifetime = 2.0f;       // simulated seconds
    float startSize = 1.0f;           // m
    float startSpeed = 2.0f;          // m/s along the emission direction
    float spreadAngle = 15.0f;        // degrees off forward, uniform over the cone
    float shapeRadius = 0.0f;         // m, birth points within this sphere
    glm::vec4 startColor{1.0f, 1.0f, 1.0f, 1.0f};
    float endAlpha = 0.0f;            // alpha at the end of the lifetime (linear from startColor.a)
    float endSizeFactor = 1.0f;       // size at the end of the lifetime, times the birth size (smoke grows)
    float sizeJitter = 0.0f;          // birth sizes spread over startSize * (1 +- sizeJitter)
    float drag = 0.0f;                // 1/s: velocity decays at this rate (smoke slows to a drift)
    float gravityModifier = 0.0f;     // times 9.81 m/s^2 downward
    float simulationSpeed = 1.0f;     // multiplies the frame time
    // Smoke born at the ground: each particle fades out towards the level of
    // the emitter's point at its birth, over this many times its size above
    // it, so its quad meets the ground softly instead of along the straight
    // line where it cuts in. 0: drawn whole (particles away from any ground).
    float groundFade = 0.0f;
    int maxParticles = 1000;          // births beyond this many alive are dropped

    ParticleEmitter();

    // rateOverTime applies only while emitting (default true). An emitter
    // neither emitting nor holding particles rests from the frame's updates
    // (they would change nothing) until it emits again; so does every
    // emitter while nothing looks at the scene, until something does.
    bool emitting() const { return emitting_; }
    void setEmitting(bool on);

    // Emits n particles now (up to maxParticles alive).
    void emit(int n);
    void clear();
    // Restarts the random sequence.
    void setSeed(uint64_t seed);
    // Advances by dt simulated seconds (update() calls it with the frame's).
    void simulate(float dt);

    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const {
        catchUp();
        return particles_;
    }

    // The camera-facing quads of the particles, in world space, for the
    // renderer (right and up: the camera's world axes). Particles are unlit,
    // so a corner's normal carries no direction: its x is the corner's height
    // over the particle's floor in fade heights (>= 1 where it is drawn
    // whole, and everywhere without groundFade).
    const std::shared_ptr<Mesh>& buildQuads(const glm::vec3& cameraRight, const glm::vec3& cameraUp);
    // White, unlit, soft round spots, just below opaque so it draws blended.
    const std::shared_ptr<Material>& material() const { return material_; }

    void onEnable() override;
    void update() override;

private:
    float random01();
    glm::vec3 randomDirection();
    // Brings every particle's motion, alpha and size up to the last step.
    void catchUp() const;

    // One simulated step not yet applied to the particles' motion.
    struct Step {
        float dt;
        float keep;           // velocity kept after drag
        glm::vec3 gravity;
        float startAlpha;
        float endAlpha;
        float endSizeFactor;
    };
    // The particles, and for each the first step of steps_ it still has to
    // take and its age before that step. Ages and lifetimes are also kept
    // apart, in the particles' order, so the aging of every frame runs over
    // two plain arrays; a particle's own age is brought up to date when it
    // is read.
    mutable std::vector<Particle> particles_;
    mutable std::vector<uint32_t> firstStep_;
    mutable std::vector<float> ageBefore_;
    std::vector<float> ages_, lifetimes_;
    // Retires the particles whose age reached their lifetime, keeping the order.
    void retire();
    mutable std::vector<Step> steps_;
    bool emitting_ = true;
    double emitDebt_ = 0.0;  // particles owed by rateOverTime
    uint64_t rng_ = 0;
    std::shared_ptr<Mesh> mesh_;
    std::shared_ptr<Material> material_;
    bool registered_ = false;
    friend class ParticleEmitters;
};

// The active emitters of an engine, for the renderer.
class ParticleEmitters : public EngineSystem {
public:
    using EngineSystem::EngineSystem;
    void add(ParticleEmitter& emitter);
    // Active and enabled ones; drops the destroyed.
    std::vector<ParticleEmitter*> active();
    void beginFrame() override;

private:
    std::vector<Ref<ParticleEmitter>> emitters_;
    bool shown_ = false;  // the scene was shown at the last frame's start
};

}  // namespace cs
