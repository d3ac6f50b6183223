// Particle emitters: emission, ageing, simulation speed, world space, the
// seeded randomness, drawing; and the track's speed-driven effect.

#include "engine/core/Engine.h"
#include "engine/render/MeshShapes.h"
#include "engine/render/ParticleEmitter.h"
#include "render/RenderFixture.h"
#include "vehicle/ParticleSpeedController.h"
#include "vehicle/SpeedController.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace cs {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Particles are born and kept only while something looks at the scene: these
// emitters are watched without drawing.
ParticleEmitter& makeEmitter(Engine& engine, glm::vec3 at = glm::vec3(0.0f)) {
    engine.showHeadless = true;
    SceneObject& o = engine.createObject("Smoke");
    o.transform().localPosition = at;
    return o.addComponent<ParticleEmitter>();
}

void run(Engine& engine, int frames) {
    for (int i = 0; i < frames; ++i) engine.frame(kFrame);
}

// count red puffs 2 m across at the origin that neither move nor fade.
void stillRedPuffs(Engine& engine, int count, float groundFade) {
    ParticleEmitter& e = engine.createObject("Puff").addComponent<ParticleEmitter>();
    e.setEmitting(false);
    e.startSpeed = 0.0f;
    e.startSize = 2.0f;
    e.startLifetime = 100.0f;
    e.startColor = {1.0f, 0.0f, 0.0f, 0.9f};
    e.endAlpha = 0.9f;
    e.groundFade = groundFade;
    e.emit(count);
}

TEST(ParticleEmitter, EmitsAtItsRateAndRespectsTheSwitchAndTheCap) {
    Engine engine;
    ParticleEmitter& e = makeEmitter(engine);
    e.rateOverTime = 10.0f;
    e.startLifetime = 100.0f;
    run(engine, 60);
    EXPECT_EQ(e.particleCount(), 10) << "10 per second for one second";
    run(engine, 30);
    EXPECT_EQ(e.particleCount(), 15) << "fractions carry over between frames";

    e.setEmitting(false);
    run(engine, 60);
    EXPECT_EQ(e.particleCount(), 15) << "no rate emission while switched off";
    e.emit(3);
    EXPECT_EQ(e.particleCount(), 18) << "bursts work while switched off";

    e.maxParticles = 20;
    e.emit(10);
    EXPECT_EQ(e.particleCount(), 20);
    e.setEmitting(true);
    run(engine, 60);
    EXPECT_EQ(e.particleCount(), 20) << "never more than maxParticles alive";
}

TEST(ParticleEmitter, ParticlesFadeAndDieAtTheEndOfTheirLifetime) {
    Engine engine;
    ParticleEmitter& e = makeEmitter(engine);
    e.setEmitting(false);
    e.startLifetime = 1.0f;
    e.startColor = {0.5f, 0.5f, 0.5f, 0.8f};
    e.endAlpha = 0.0f;
    e.emit(5);
    run(engine, 30);
    ASSERT_EQ(e.particleCount(), 5);
    EXPECT_NEAR(e.particles()[0].age, 0.5f, 1e-4f);
    EXPECT_NEAR(e.particles()[0].color.a, 0.4f, 1e-3f) << "halfway from 0.8 to 0";
    EXPECT_FLOAT_EQ(e.particles()[0].color.r, 0.5f) << "only alpha fades";
    run(engine, 25);
    EXPECT_EQ(e.particleCount(), 5) << "still alive at 0.92 s";
    run(engine, 10);
    EXPECT_EQ(e.particleCount(), 0) << "gone after 1 s";
}

TEST(ParticleEmitter, SmokeGrowsAndSlowsDownOverItsLifetime) {
    Engine engine;
    ParticleEmitter& e = makeEmitter(engine);
    e.setEmitting(false);
    e.startLifetime = 2.0f;
    e.startSize = 0.5f;
    e.endSizeFactor = 4.0f;
    e.startSpeed = 2.0f;
    e.spreadAngle = 0.0f;
    e.drag = 1.0f;
    e.emit(1);
    run(engine, 60);
    ASSERT_EQ(e.particleCount(), 1);
    const Particle& p = e.particles()[0];
    EXPECT_NEAR(p.size, 0.5f * 2.5f, 1e-3f) << "halfway from 1x to 4x the birth size";
    EXPECT_NEAR(glm::length(p.velocity), 2.0f * std::exp(-1.0f), 1e-3f) << "speed decays at the drag rate";
    EXPECT_NEAR(p.position.z, 2.0f * (1.0f - std::exp(-1.0f)), 0.02f) << "and the distance flown with it";

    e.sizeJitter = 0.5f;
    e.emit(200);
    float lo = 1e9f, hi = 0.0f;
    for (const Particle& q : e.particles()) {
        if (q.age > 0.0f) continue;
        lo = std::min(lo, q.birthSize);
        hi = std::max(hi, q.birthSize);
    }
    EXPECT_GE(lo, 0.25f);
    EXPECT_LE(hi, 0.75f);
    EXPECT_GT(hi - lo, 0.4f) << "birth sizes spread over the jitter";
}

TEST(ParticleEmitter, SimulationSpeedAndTimeScaleMultiplyTheFrameTime) {
    Engine engine;
    ParticleEmitter& fast = makeEmitter(engine);
    ParticleEmitter& normal = makeEmitter(engine, {10, 0, 0});
    for (ParticleEmitter* e : {&fast, &normal}) {
        e->rateOverTime = 10.0f;
        e->startLifetime = 1.45f;
        e->startSpeed = 0.0f;
        e->gravityModifier = 1.0f;
    }
    fast.simulationSpeed = 2.0f;
    run(engine, 60);
    // One birth every 0.1 simulated s, the first at 0.1 s. Fast: 2 simulated
    // seconds, 20 born, the 5 older than 1.45 s gone.
    EXPECT_EQ(normal.particleCount(), 10);
    EXPECT_EQ(fast.particleCount(), 15);
    ASSERT_GT(fast.particleCount(), 0);
    EXPECT_NEAR(fast.particles().front().age, 1.4f, 1e-3f);
    EXPECT_NEAR(normal.particles().front().age, 0.9f, 1e-3f);
    EXPECT_NEAR(normal.particles().front().velocity.y, -9.81f * normal.particles().front().age, 1e-3f)
        << "gravity acts over simulated time";

    fast.clear();
    normal.clear();
    engine.time().timeScale = 0.5f;
    run(engine, 60);
    EXPECT_EQ(normal.particleCount(), 5) << "half a second of game time";
    EXPECT_EQ(fast.particleCount(), 10);
    engine.time().timeScale = 1.0f;
}

TEST(ParticleEmitter, ParticlesStayInTheWorldAsTheEmitterMoves) {
    Engine engine;
    ParticleEmitter& e = makeEmitter(engine, {1, 2, 3});
    e.setEmitting(false);
    e.startSpeed = 0.0f;
    e.emit(1);
    e.transform().localPosition = {50, 0, 0};
    run(engine, 10);
    ASSERT_EQ(e.particleCount(), 1);
    EXPECT_NEAR(glm::distance(e.particles()[0].position, glm::vec3(1, 2, 3)), 0.0f, 1e-5f);
    e.emit(1);
    EXPECT_NEAR(glm::distance(e.particles()[1].position, glm::vec3(50, 0, 0)), 0.0f, 1e-5f)
        << "new ones are born where the emitter is now";
}

TEST(ParticleEmitter, DirectionsStayInTheConeAndRepeatForASeed) {
    Engine engine;
    ParticleEmitter& a = makeEmitter(engine);
    ParticleEmitter& b = makeEmitter(engine);
    ParticleEmitter& c = makeEmitter(engine);
    // Forward turned to +x: the cone follows the object.
    for (ParticleEmitter* e : {&a, &b, &c}) {
        e->transform().setEulerAngles({0, 90, 0});
        e->spreadAngle = 20.0f;
        e->startSpeed = 3.0f;
    }
    a.setSeed(7);
    b.setSeed(7);
    c.setSeed(8);
    a.emit(200);
    b.emit(200);
    c.emit(200);
    const glm::vec3 forward = a.transform().forward();
    float widest = 0.0f;
    bool anyDiffer = false;
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 v = a.particles()[i].velocity;
        EXPECT_NEAR(glm::length(v), 3.0f, 1e-4f);
        widest = std::max(widest, glm::degrees(std::acos(std::clamp(glm::dot(v / 3.0f, forward), -1.0f, 1.0f))));
        EXPECT_EQ(v, b.particles()[i].velocity) << "same seed, same particle " << i;
        anyDiffer = anyDiffer || v != c.particles()[i].velocity;
    }
    EXPECT_LE(widest, 20.0f + 1e-2f);
    EXPECT_GT(widest, 15.0f) << "the cone is used, not just its axis";
    EXPECT_TRUE(anyDiffer) << "another seed, other directions";
}

TEST(ParticleEmitter, NoneBornOrKeptWhileNothingLooks) {
    Engine engine;
    ParticleEmitter& e = makeEmitter(engine);
    engine.showHeadless = false;  // nothing draws, nothing asks
    e.rateOverTime = 30.0f;
    e.startLifetime = 100.0f;
    run(engine, 60);
    e.emit(5);
    EXPECT_EQ(e.particleCount(), 0) << "neither the rate nor a burst while unseen";
    engine.showHeadless = true;
    run(engine, 60);
    EXPECT_EQ(e.particleCount(), 30) << "shown, it emits from nothing owed";
    engine.showHeadless = false;
    run(engine, 1);
    EXPECT_EQ(e.particleCount(), 0) << "hidden again, what was alive is dropped";
}

TEST(ParticleEmitter, WatchedEveryFrameOrOnlyAtTheEndTheParticlesAreTheSame) {
    // Motion is worked out when someone looks: an emitter read every frame
    // and one read only at the end must hold bit for bit the same particles,
    // also across changes of drag, gravity and fading, a burst, uneven
    // frames and runs longer than the steps kept waiting.
    Engine engine;
    ParticleEmitter& watched = makeEmitter(engine, {1.0f, 0.5f, 0.0f});
    ParticleEmitter& unwatched = makeEmitter(engine, {1.0f, 0.5f, 0.0f});
    for (ParticleEmitter* e : {&watched, &unwatched}) {
        e->rateOverTime = 30.0f;
        e->startLifetime = 1.5f;
        e->shapeRadius = 0.2f;
        e->endSizeFactor = 3.0f;
        e->sizeJitter = 0.3f;
    }
    for (int frame = 0; frame < 1500; ++frame) {
        for (ParticleEmitter* e : {&watched, &unwatched}) {
            e->drag = frame < 400 ? 0.0f : 1.5f;
            e->gravityModifier = frame % 300 < 150 ? 0.2f : -0.05f;
            e->endAlpha = frame < 700 ? 0.0f : 0.3f;
            e->setEmitting(frame % 500 < 420 || frame >= 1400);
            if (frame == 900) e->emit(40);
            e->transform().localPosition.x += 0.01f;
        }
        engine.frame(frame % 7 == 0 ? kFrame * 2.5f : kFrame);
        (void)watched.particles();  // looked at every frame
    }
    ASSERT_EQ(watched.particleCount(), unwatched.particleCount());
    ASSERT_GT(unwatched.particleCount(), 0);
    const auto& a = watched.particles();
    const auto& b = unwatched.particles();
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position, b[i].position) << i;
        EXPECT_EQ(a[i].velocity, b[i].velocity) << i;
        EXPECT_EQ(a[i].age, b[i].age) << i;
        EXPECT_EQ(a[i].size, b[i].size) << i;
        EXPECT_EQ(a[i].color, b[i].color) << i;
    }
}

TEST(ParticleEmitter, RestingWhileOffAndEmptyChangesNothing) {
    // Switched off with its particles gone, an emitter rests from the
    // frame's updates until it emits again; it must hold bit for bit what an
    // emitter stepped every frame holds (this one is stepped by hand, its
    // component disabled), through rests woken by the switch and by a burst.
    Engine engine;
    ParticleEmitter& rested = makeEmitter(engine, {0.0f, 1.0f, 2.0f});
    ParticleEmitter& stepped = makeEmitter(engine, {0.0f, 1.0f, 2.0f});
    stepped.setEnabled(false);
    for (ParticleEmitter* e : {&rested, &stepped}) {
        e->rateOverTime = 25.0f;
        e->startLifetime = 0.5f;
        e->shapeRadius = 0.3f;
        e->drag = 1.0f;
    }
    for (int frame = 0; frame < 900; ++frame) {
        const bool on = frame % 300 < 100;  // off for 200 frames: every particle dies, then a rest
        for (ParticleEmitter* e : {&rested, &stepped}) {
            e->setEmitting(on);
            if (frame == 250 || frame == 251) e->emit(5);  // a burst wakes it while off
            e->transform().localPosition.z += 0.02f;
        }
        engine.frame(kFrame);
        stepped.simulate(kFrame);
        ASSERT_EQ(rested.particleCount(), stepped.particleCount()) << "frame " << frame;
        if (frame % 50 == 0 || frame == 251) {
            const auto& a = rested.particles();
            const auto& b = stepped.particles();
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].position, b[i].position) << "frame " << frame << ", particle " << i;
                EXPECT_EQ(a[i].age, b[i].age) << "frame " << frame << ", particle " << i;
                EXPECT_EQ(a[i].color, b[i].color) << "frame " << frame << ", particle " << i;
            }
        }
    }
}

TEST(ParticleEmitter, DrawsAsOneBlendedDrawCallFacingTheCamera) {
    test::GlWorld world;
    CS_REQUIRE_GL(world);
    world.camera({0, 0, -5}, {0, 0, 0}).clear = CameraClear::SolidColor;
    world.frame();
    const int withoutParticles = world.renderer().stats().drawCalls;
    const FramePixels empty = world.frame();
    const glm::vec3 before = test::meanColor(empty, 140, 100, 180, 140);

    stillRedPuffs(*world.engine, 30, 0.0f);
    const FramePixels f = world.frame();
    world.keep("particles_puff");
    EXPECT_EQ(world.renderer().stats().drawCalls, withoutParticles + 1) << "30 quads, one draw";
    const glm::vec3 after = test::meanColor(f, 140, 100, 180, 140);
    EXPECT_GT(after.r, before.r + 0.3f) << "the red puff covers the centre";
    EXPECT_LT(after.g, before.g) << "and is blended over the background, not added";
    // Drawn 1 m nearer the camera (half their size), the quads span about
    // 52 px either side of the centre; their corners lie outside the round
    // spot and show the background.
    const glm::vec3 cornerBefore = test::meanColor(empty, 203, 163, 208, 168);
    const glm::vec3 corner = test::meanColor(f, 203, 163, 208, 168);
    EXPECT_NEAR(corner.r, cornerBefore.r, 0.05f) << "a round spot, not a square";
}

// A puff born on the ground, seen from above: its quad cuts into the ground
// along a straight line. With groundFade it fades out towards the ground, so
// no row of the picture down its middle jumps in colour; without, the cut
// shows as a step from full smoke to bare ground.
TEST(ParticleEmitter, GroundFadeLeavesNoHardLineWhereAPuffMeetsTheGround) {
    struct Case {
        const char* name;
        float groundFade;
        bool hardLine;
    };
    const Case cases[] = {
        {"whole", 0.0f, true},  // drawn whole: the fixture shows the cut
        {"faded", 0.5f, false}, // the tyre smoke's fade
    };
    for (const Case& c : cases) {
        test::GlWorld world;
        CS_REQUIRE_GL(world);
        world.camera({0, 2, -6}, {0, 0, 0}).clear = CameraClear::SolidColor;
        world.shape("Ground", makePlaneMesh(40.0f, 40.0f), Material::create({0.3f, 0.3f, 0.3f, 1.0f}), {0, 0, 0});
        stillRedPuffs(*world.engine, 1, c.groundFade);
        const FramePixels f = world.frame();
        world.keep(std::string("particles_on_ground_") + c.name);
        // Redness (red over green) down the picture's middle, over the puff.
        float biggestStep = 0.0f, reddest = 0.0f;
        float last = -1.0f;
        for (int y = 60; y < 220; ++y) {
            const glm::vec3 px = test::colorAt(f, f.width / 2, y);
            const float red = px.r - px.g;
            if (last >= 0.0f) biggestStep = std::max(biggestStep, std::fabs(red - last));
            reddest = std::max(reddest, red);
            last = red;
        }
        EXPECT_GT(reddest, 0.5f) << c.name << ": the puff is drawn";
        if (c.hardLine) {
            EXPECT_GT(biggestStep, 0.4f) << c.name;
        } else {
            EXPECT_LT(biggestStep, 0.1f) << c.name;
        }
    }
}

// The track's speed effect follows the player car's speed.
class ParticleSpeedControllerTest : public ::testing::Test {
protected:
    void TearDown() override { SpeedController::currentCarSpeed = 1.0f; }
};

TEST_F(ParticleSpeedControllerTest, SlowAndFastCars) {
    Engine engine;
    ParticleEmitter& effect = makeEmitter(engine);
    effect.setEmitting(false);
    ParticleSpeedController& controller = engine.createObject("SpeedFx").addComponent<ParticleSpeedController>();
    EXPECT_FLOAT_EQ(controller.simSpeed, 1.0f);
    controller.system = &effect;

    SpeedController::currentCarSpeed = 20.0f;
    engine.frame(kFrame);
    EXPECT_FLOAT_EQ(controller.simSpeed, 0.8f);
    EXPECT_FLOAT_EQ(effect.simulationSpeed, 1.0f) << "below 25 km/h the effect runs at normal speed";
    EXPECT_FLOAT_EQ(effect.startSize, 0.9f);

    SpeedController::currentCarSpeed = 50.0f;
    engine.frame(kFrame);
    EXPECT_FLOAT_EQ(controller.simSpeed, 2.0f);
    EXPECT_FLOAT_EQ(effect.simulationSpeed, 2.0f);
    EXPECT_FLOAT_EQ(effect.startSize, 0.8f + 2.0f / 15.0f);
    effect.emit(1);
    EXPECT_FLOAT_EQ(effect.particles()[0].size, 0.8f + 2.0f / 15.0f) << "new particles take the size";

    SpeedController::currentCarSpeed = 25.0f;  // exactly at the switch
    engine.frame(kFrame);
    EXPECT_FLOAT_EQ(effect.simulationSpeed, 1.0f);
    EXPECT_FLOAT_EQ(effect.startSize, 1.0f / 15.0f + 0.8f);
}

TEST_F(ParticleSpeedControllerTest, WithoutAnEffectOnlyTheSpeedIsKept) {
    Engine engine;
    SceneObject& fx = engine.createObject("SpeedFx");
    ParticleSpeedController& controller = fx.addComponent<ParticleSpeedController>();
    SpeedController::currentCarSpeed = 100.0f;
    engine.frame(kFrame);
    EXPECT_FLOAT_EQ(controller.simSpeed, 4.0f);

    ParticleEmitter& effect = makeEmitter(engine);
    controller.system = &effect;
    engine.destroy(effect.object());
    engine.frame(kFrame);
    EXPECT_FALSE(controller.system);
    EXPECT_FLOAT_EQ(controller.simSpeed, 4.0f);
}

}  // namespace
}  // namespace cs
