// Car reset: a car below the world or stuck is put back on the course,
// upright and at rest; a car parked normally is left alone; every track
// file keeps a car inside its barriers.

#include "content/Content.h"
#include "content/TrackScene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "support/CarRig.h"
#include "vehicle/CarReset.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace cs {
namespace {

struct ResetRig : testing::CarRig {
    CarReset* reset = nullptr;
    LogCapture log{engine.log()};
    ResetRig() {
        SceneObject& point = engine.createObject("SpawnPoint");
        point.transform().localPosition = {5.0f, 0.0f, 7.0f};
        point.transform().setLocalEulerAngles({0.0f, 90.0f, 0.0f});
        reset = &point.addComponent<CarReset>();
        reset->fallLimitY = -10.0f;
        spawn("AE86");
        reset->car = &car->object();
    }
    float upright() { return (car->transform().rotation() * glm::vec3(0, 1, 0)).y; }
    bool logged(const std::string& part) { return log.contains(part); }
};

TEST(CarResetTest, CarBelowTheWorldGoesBackToTheSpawnPointUprightAndAtRest) {
    ResetRig rig;
    rig.body().setPosition({300.0f, -50.0f, 300.0f});
    rig.body().setRotation(glm::angleAxis(glm::radians(170.0f), glm::vec3(1, 0, 0)));
    rig.body().setVelocity({0.0f, -40.0f, 5.0f});
    rig.frame();
    EXPECT_EQ(rig.reset->resetCount(), 1);
    const glm::vec3 p = rig.car->transform().position();
    EXPECT_NEAR(p.x, 5.0f, 0.5f);
    EXPECT_NEAR(p.z, 7.0f, 0.5f);
    EXPECT_GT(p.y, -0.1f);
    EXPECT_GT(rig.upright(), 0.99f);
    // It faces the way the spawn point does (+x) and settles on its wheels.
    EXPECT_GT(rig.car->transform().forward().x, 0.99f);
    EXPECT_TRUE(rig.logged("Car reset (below the world)"));
    rig.run(2.0f);
    EXPECT_EQ(rig.reset->resetCount(), 1);
    EXPECT_LT(rig.speedMs(), 0.5f);
}

TEST(CarResetTest, CarStuckOnItsRoofIsPutBackWhereItLastDroveAfterAFewSeconds) {
    ResetRig rig;
    // Sooner than the controller's own roll recovery, which would right it first.
    rig.reset->stuckSeconds = 2.0f;
    // Drive a little so safe points are recorded away from the spawn point.
    rig.body().setPosition({60.0f, 0.0f, -40.0f});
    rig.run(2.0f);
    rig.body().setPosition({61.0f, 1.5f, -40.0f});
    rig.body().setRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)));
    rig.run(1.0f);
    EXPECT_EQ(rig.reset->resetCount(), 0) << "not before a few seconds";
    rig.run(1.5f);
    ASSERT_EQ(rig.reset->resetCount(), 1);
    const glm::vec3 p = rig.car->transform().position();
    EXPECT_NEAR(p.x, 60.0f, 1.0f) << "the nearest safe point, not the spawn point";
    EXPECT_NEAR(p.z, -40.0f, 1.0f);
    EXPECT_GT(rig.upright(), 0.99f);
    EXPECT_TRUE(rig.logged("Car reset (upside down)"));
}

TEST(CarResetTest, ParkedCarIsLeftAloneAndThePlayerCanAskForAReset) {
    ResetRig rig;
    rig.run(6.0f);
    EXPECT_EQ(rig.reset->resetCount(), 0);
    EXPECT_TRUE(CarReset::resetPlayerCar(rig.engine));
    EXPECT_EQ(rig.reset->resetCount(), 1);
    EXPECT_TRUE(rig.logged("Car reset (player)"));

    testing::CarRig bare;
    EXPECT_FALSE(CarReset::resetPlayerCar(bare.engine)) << "no track, no reset";
}

// Rays from the spawn point outward in every direction must meet a wall
// before the ground under them runs out.
TEST(CarResetTest, EveryTrackHasBarriersBeforeItsEdge) {
    for (const auto& entry : std::filesystem::directory_iterator(defaultDataRoot() / "tracks")) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Engine engine;
        auto prefs = makeMemoryPreferences();
        engine.setPreferences(prefs.get());
        engine.log().consoleEnabled = false;
        const std::string scene = registerTrack(engine, entry.path());
        ASSERT_TRUE(engine.scenes().loadScene(scene));
        engine.frame(0.02f);
        PhysicsWorld& physics = engine.system<PhysicsWorld>();
        physics.syncTransforms();
        SceneObject* spawn = engine.findObject("SpawnPoint");
        ASSERT_NE(spawn, nullptr);
        ASSERT_NE(spawn->getComponent<CarReset>(), nullptr);
        const glm::vec3 origin = spawn->transform().position() + glm::vec3(0.0f, 0.5f, 0.0f);
        for (int i = 0; i < 32; ++i) {
            const float a = glm::radians(360.0f * static_cast<float>(i) / 32.0f);
            const glm::vec3 dir{std::sin(a), 0.0f, std::cos(a)};
            RaycastHit wall;
            float reach = 20000.0f;
            bool hitWall = false;
            // Skip non-wall obstacles (cones, containers) by stepping past them.
            glm::vec3 from = origin;
            while (physics.raycast(from, dir, reach, kAllLayers, wall)) {
                if (wall.collider->object().tag == "Wall") {
                    hitWall = true;
                    break;
                }
                from = wall.point + dir * 0.6f;
                reach -= wall.distance + 0.6f;
            }
            ASSERT_TRUE(hitWall) << "no barrier in direction " << i;
            const float distance = glm::length(wall.point - origin);
            // A ray exactly on the seam of two blocks may slip between them;
            // a probe a few centimetres aside finds the ground.
            const glm::vec3 side{dir.z, 0.0f, -dir.x};
            for (float d = 1.0f; d < distance - 0.5f; d += 1.0f) {
                bool found = false;
                for (const glm::vec3 probe : {glm::vec3(0.0f), side * 0.05f, -side * 0.05f, dir * 0.05f, -dir * 0.05f}) {
                    RaycastHit ground;
                    // From high up, so that hills higher than the spawn count as ground.
                    const glm::vec3 above = origin + dir * d + probe + glm::vec3(0.0f, 500.0f, 0.0f);
                    found = found || physics.raycast(above, {0, -1, 0}, 1000.0f, kAllLayers, ground);
                }
                ASSERT_TRUE(found) << "the ground ends " << d << " m out in direction " << i << " before the barrier";
            }
        }
    }
}

}  // namespace
}  // namespace cs
