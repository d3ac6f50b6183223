// The physics benchmark's yardstick must drive: its wheels stand on the
// ground (box and triangle mesh) and its cars move under engine force, or the
// benchmark would compare our cars with cars resting on their chassis.

#include "bench/support/BulletVehicleReference.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <vector>

namespace {

void addSmallMesh(cs::BulletVehicleReference& world) {
    // 40 × 40 m of flat triangles at y = 0.
    std::vector<glm::vec3> v{{-20, 0, -20}, {20, 0, -20}, {-20, 0, 20}, {20, 0, 20}};
    world.addMeshGround(v, {0, 2, 1, 1, 2, 3});
}

TEST(BulletVehicleReference, StandsOnItsWheelsAndDrivesOnEveryGround) {
    for (bool mesh : {false, true}) {
        cs::BulletVehicleReference world;
        if (mesh) {
            addSmallMesh(world);
        } else {
            world.addBoxGround({40.0f, 1.0f, 40.0f}, {0.0f, -0.5f, 0.0f});
        }
        const glm::vec3 start{0.0f, 0.53f, 0.0f};
        const int car = world.addCar(start);
        for (int i = 0; i < 50; ++i) world.step(0.02f);  // settle on the springs
        EXPECT_EQ(world.wheelsInContact(car), 4) << (mesh ? "mesh" : "box");
        // Resting on its wheels, not its chassis: the body stays above the
        // chassis-on-ground height (box bottom 0.1 m above the origin).
        EXPECT_GT(world.position(car).y, 0.25f) << (mesh ? "mesh" : "box");

        for (int i = 0; i < 150; ++i) {
            world.setDrive(car, 900.0f, 0.0f, 0.0f);
            world.step(0.02f);
        }
        EXPECT_EQ(world.wheelsInContact(car), 4) << (mesh ? "mesh" : "box");
        EXPECT_GT(world.speed(car), 2.0f) << (mesh ? "mesh" : "box");
        EXPECT_GT(glm::length(world.position(car) - start), 3.0f) << (mesh ? "mesh" : "box");
    }
}

}  // namespace
