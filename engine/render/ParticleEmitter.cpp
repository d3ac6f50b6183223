#include "engine/render/ParticleEmitter.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/render/SceneShown.h"

#include <glm/geometric.hpp>
#include <glm/common.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

constexpr float kGravity = 9.81f;
constexpr uint64_t kDefaultSeed = 0x5EEDC0FFEEULL;

}  // namespace

ParticleEmitter::ParticleEmitter()
    : mesh_(std::make_shared<Mesh>()), material_(Material::create({1.0f, 1.0f, 1.0f, 0.999f})) {
    mesh_->name = "Particles";
    material_->unlit = true;
    material_->softSpot = true;
    setSeed(kDefaultSeed);
}

void ParticleEmitter::setSeed(uint64_t seed) { rng_ = seed; }

void ParticleEmitter::setEmitting(bool on) {
    emitting_ = on;
    if (on) restFromUpdate(false);
}

// splitmix64: the same sequence on every platform and library.
float ParticleEmitter::random01() {
    uint64_t z = (rng_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) / static_cast<float>(1ULL << 24);  // [0, 1)
}

// Within the cone of spreadAngle around the local +z, uniform over its cap.
glm::vec3 ParticleEmitter::randomDirection() {
    const float spread = glm::radians(std::clamp(spreadAngle, 0.0f, 180.0f));
    const float cosMax = std::cos(spread);
    const float cosT = 1.0f - random01() * (1.0f - cosMax);
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const float phi = random01() * 2.0f * glm::pi<float>();
    return transform().transformDirection({sinT * std::cos(phi), sinT * std::sin(phi), cosT});
}

void ParticleEmitter::emit(int n) {
    if (!sceneShown(engine())) return;  // nothing would see them
    const int room = std::max(0, maxParticles - particleCount());
    n = std::min(n, room);
    if (n <= 0) return;
    restFromUpdate(false);  // the new ones age from the next update on
    const glm::vec3 origin = transform().position();
    for (int i = 0; i < n; ++i) {
        Particle p;
        p.position = origin;
        p.floor = origin.y;
        if (shapeRadius > 0.0f) {
            // Rejection sampling keeps the points uniform in the ball.
            glm::vec3 o;
            do {
                o = glm::vec3(random01(), random01(), random01()) * 2.0f - 1.0f;
            } while (glm::dot(o, o) > 1.0f);
            p.position += o * shapeRadius;
        }
        p.velocity = randomDirection() * startSpeed;
        p.lifetime = std::max(startLifetime, 1e-4f);
        p.birthSize = startSize * (1.0f + sizeJitter * (random01() * 2.0f - 1.0f));
        p.size = p.birthSize;
        p.color = startColor;
        particles_.push_back(p);
        firstStep_.push_back(static_cast<uint32_t>(steps_.size()));
        ageBefore_.push_back(0.0f);
        ages_.push_back(p.age);
        lifetimes_.push_back(p.lifetime);
    }
}

void ParticleEmitter::clear() {
    particles_.clear();
    firstStep_.clear();
    ageBefore_.clear();
    ages_.clear();
    lifetimes_.clear();
    steps_.clear();
    emitDebt_ = 0.0;
}

void ParticleEmitter::catchUp() const {
    if (steps_.empty()) return;
    const auto end = static_cast<uint32_t>(steps_.size());
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        float age = ageBefore_[i];
        for (uint32_t k = firstStep_[i]; k < end; ++k) {
            const Step& s = steps_[k];
            age += s.dt;
            p.velocity = p.velocity * s.keep + s.gravity * s.dt;
            p.position += p.velocity * s.dt;
            const float t = std::clamp(age / p.lifetime, 0.0f, 1.0f);
            p.color.a = s.startAlpha + (s.endAlpha - s.startAlpha) * t;
            p.size = p.birthSize * (1.0f + (s.endSizeFactor - 1.0f) * t);
        }
        firstStep_[i] = 0;
        ageBefore_[i] = age;
        p.age = ages_[i];
    }
    steps_.clear();
}

void ParticleEmitter::simulate(float dt) {
    if (!(dt > 0.0f)) return;
    // With nobody alive there is nothing to step (those born below start after this step).
    if (!particles_.empty()) {
        // Steps wait for someone to look, up to a bound on what they may hold.
        constexpr std::size_t kMaxWaitingSteps = 512;
        if (steps_.size() >= kMaxWaitingSteps) catchUp();
        const glm::vec3 g(0.0f, -kGravity * gravityModifier, 0.0f);
        const float keep = drag > 0.0f ? std::exp(-drag * dt) : 1.0f;
        steps_.push_back({dt, keep, g, startColor.a, endAlpha, endSizeFactor});
        // Age everyone, retire who is done (keeping the order), as a full step would.
        // Two plain loops over the arrays, which the compiler turns into
        // four particles at a time.
        const std::size_t n = ages_.size();
        float* __restrict ages = ages_.data();
        const float* __restrict lifetimes = lifetimes_.data();
        for (std::size_t i = 0; i < n; ++i) ages[i] += dt;
        int done = 0;
        for (std::size_t i = 0; i < n; ++i) done += ages[i] >= lifetimes[i] ? 1 : 0;
        if (done > 0) retire();
        if (particles_.empty()) steps_.clear();
    }

    if (emitting_ && rateOverTime > 0.0f) {
        emitDebt_ += static_cast<double>(rateOverTime) * dt;
        // The small allowance absorbs rounding of many small steps.
        const int n = static_cast<int>(std::floor(emitDebt_ + 1e-6));
        emitDebt_ -= n;
        emit(n);
    }
}

void ParticleEmitter::retire() {
    const std::size_t n = ages_.size();
    // Born in order and aged alike, those done are mostly the oldest, at the
    // front: then the rest just moves up.
    std::size_t front = 0;
    while (front < n && ages_[front] >= lifetimes_[front]) ++front;
    bool doneBehind = false;
    for (std::size_t i = front; i < n; ++i) doneBehind |= ages_[i] >= lifetimes_[i];
    if (!doneBehind) {
        const auto cut = static_cast<std::ptrdiff_t>(front);
        particles_.erase(particles_.begin(), particles_.begin() + cut);
        firstStep_.erase(firstStep_.begin(), firstStep_.begin() + cut);
        ageBefore_.erase(ageBefore_.begin(), ageBefore_.begin() + cut);
        ages_.erase(ages_.begin(), ages_.begin() + cut);
        lifetimes_.erase(lifetimes_.begin(), lifetimes_.begin() + cut);
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (ages_[i] >= lifetimes_[i]) continue;
        if (kept != i) {
            particles_[kept] = particles_[i];
            firstStep_[kept] = firstStep_[i];
            ageBefore_[kept] = ageBefore_[i];
            ages_[kept] = ages_[i];
            lifetimes_[kept] = lifetimes_[i];
        }
        ++kept;
    }
    particles_.resize(kept);
    firstStep_.resize(kept);
    ageBefore_.resize(kept);
    ages_.resize(kept);
    lifetimes_.resize(kept);
}

void ParticleEmitter::update() {
    // Particles are only seen: while nothing draws the scene none are born
    // or kept, and the emitter rests until the scene is shown (ParticleEmitters
    // wakes it) or it is switched on.
    if (!sceneShown(engine())) {
        if (!particles_.empty() || emitDebt_ != 0.0) clear();
        restFromUpdate(true);
        return;
    }
    simulate(engine().time().deltaTime * std::max(simulationSpeed, 0.0f));
    // Nothing alive and nothing to emit: the next updates would change nothing.
    if (particles_.empty() && !emitting_) restFromUpdate(true);
}

void ParticleEmitter::onEnable() { engine().system<ParticleEmitters>().add(*this); }

const std::shared_ptr<Mesh>& ParticleEmitter::buildQuads(const glm::vec3& cameraRight, const glm::vec3& cameraUp) {
    catchUp();
    Mesh& m = *mesh_;
    m.vertices.clear();
    m.indices.clear();
    const glm::vec3 normal = glm::normalize(glm::cross(cameraUp, cameraRight));  // towards the camera
    for (const Particle& p : particles_) {
        // 1 / fade height; far above the floor when there is no fade.
        const float perFade = groundFade > 0.0f ? 1.0f / (groundFade * p.size) : 0.0f;
        const glm::vec3 r = cameraRight * (p.size * 0.5f), u = cameraUp * (p.size * 0.5f);
        const glm::vec4 c = glm::clamp(p.color, glm::vec4(0.0f), glm::vec4(1.0f));
        const glm::u8vec4 color(static_cast<uint8_t>(std::lround(c.r * 255.0f)),
                                static_cast<uint8_t>(std::lround(c.g * 255.0f)),
                                static_cast<uint8_t>(std::lround(c.b * 255.0f)),
                                static_cast<uint8_t>(std::lround(c.a * 255.0f)));
        const auto base = static_cast<uint32_t>(m.vertices.size());
        // Pulled towards the camera by half its size, so a puff close to the
        // ground is not cut off by it along a hard line.
        const glm::vec3 c0 = p.position + normal * (p.size * 0.5f);
        const glm::vec3 corners[4] = {c0 - r - u, c0 + r - u, c0 + r + u, c0 - r + u};
        const glm::vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            const float fade = perFade > 0.0f ? (corners[i].y - p.floor) * perFade : 1.0f;
            m.vertices.push_back(Vertex{corners[i], glm::vec3(fade, 0.0f, 0.0f), uvs[i], color});
        }
        // Wound so the face is front-facing towards the camera.
        for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) m.indices.push_back(base + i);
    }
    m.changed();
    return mesh_;
}

void ParticleEmitters::beginFrame() {
    // Emitters rest while nothing looks: wake them when something starts to.
    const bool shown = sceneShown(engine_);
    if (shown && !shown_) {
        std::erase_if(emitters_, [](const Ref<ParticleEmitter>& e) { return !e; });
        for (const auto& ref : emitters_) ref->restFromUpdate(false);
    }
    shown_ = shown;
}

void ParticleEmitters::add(ParticleEmitter& emitter) {
    if (emitter.registered_) return;
    emitter.registered_ = true;
    emitters_.emplace_back(&emitter);
}

std::vector<ParticleEmitter*> ParticleEmitters::active() {
    std::erase_if(emitters_, [](const Ref<ParticleEmitter>& e) { return !e; });
    std::vector<ParticleEmitter*> out;
    for (const auto& ref : emitters_) {
        ParticleEmitter* e = ref.get();
        if (e->isActiveAndEnabled()) out.push_back(e);
    }
    return out;
}

}  // namespace cs
