// Straight full-throttle launches over the garage's camber, wheel offset and
// ride-height sliders: with any setting the sliders allow, a car driven
// straight stays straight, on its wheels, and under its top speed.

#include "support/CarRig.h"

#include "engine/math/MathUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cs {
namespace {

using testing::CarRig;

struct Setting {
    const char* car;
    int frontCamber, rearCamber;    // slider values (camber + 10)
    int frontOffset, rearOffset;    // slider values (cm + 10)
    int frontHeight, rearHeight;    // suspension travel, cm
};

struct Launch {
    float maxLateralG = 0.0f;  // sideways acceleration, 0.25 s mean
    float maxTurnDeg = 0.0f;   // heading change from the start
    float maxAirS = 0.0f;      // longest time with a wheel off the ground
    float topKmh = 0.0f;
    float maxSpeed = 0.0f;
    float minUp = 1.0f;        // lowest up-axis height: 1 level, 0 on its side
};

Launch launch(const Setting& s) {
    CarRig rig;
    rig.stockSave(s.car);
    rig.storeElement(s.car, "FRONTCAMBER", s.frontCamber);
    rig.storeElement(s.car, "REARCAMBER", s.rearCamber);
    rig.storeElement(s.car, "FRONTOFFSET", s.frontOffset);
    rig.storeElement(s.car, "REAROFFSET", s.rearOffset);
    rig.storeElement(s.car, "FRONTSUSPENSION", s.frontHeight);
    rig.storeElement(s.car, "REARSUSPENSION", s.rearHeight);
    VHX_CarControllerV3& car = rig.spawn(s.car, glm::vec3(0.0f, 0.0f, -2000.0f));
    Launch r;
    r.maxSpeed = car.maxSpeed;
    // A rolling start at 150 km/h along the ground, then full throttle: the
    // faults showed at speed (a pitched car lifting off, a step-old contact
    // a metre behind the wheel turned into roll).
    // The engine as if started (the start takes 2 s of simulation).
    car.engineRunning = true;
    car.fuelInput = 1.0f;
    rig.run(0.3f);
    glm::vec3 ahead = car.transform().forward();
    ahead = glm::normalize(glm::vec3(ahead.x, 0.0f, ahead.z));
    for (int i = 0; i < 25; ++i) {
        rig.body().setVelocity(ahead * (150.0f / 3.6f));
        rig.frame();
    }
    car.currentGear = std::min(car.totalGears - 1, static_cast<int>(150.0f / car.maxSpeed * car.totalGears));
    rig.pedals(1.0f, 0.0f);
    const float startHeading = car.transform().eulerAngles().y;
    const int steps = 200;
    glm::vec3 lastV = rig.body().velocity();
    float window[12] = {};
    float air = 0.0f;
    for (int i = 0; i < steps; ++i) {
        rig.frame();
        const glm::vec3 v = rig.body().velocity();
        const float lateral = std::fabs(glm::dot((v - lastV) / CarRig::kStep, car.transform().right()));
        lastV = v;
        window[i % 12] = lateral;
        if (i >= 12) {
            float sum = 0.0f;
            for (float w : window) sum += w;
            r.maxLateralG = std::max(r.maxLateralG, sum / 12.0f / 9.81f);
        }
        r.maxTurnDeg = std::max(r.maxTurnDeg, std::fabs(deltaAngle(startHeading, car.transform().eulerAngles().y)));
        bool allGrounded = true;
        for (int w = 0; w < 4; ++w) allGrounded = allGrounded && rig.wheel(w).isGrounded;
        air = allGrounded ? 0.0f : air + CarRig::kStep;
        r.maxAirS = std::max(r.maxAirS, air);
        r.topKmh = std::max(r.topKmh, car.speed);
        r.minUp = std::min(r.minUp, (rig.body().rotation() * glm::vec3(0.0f, 1.0f, 0.0f)).y);
    }
    return r;
}

TEST(StabilityGrid, StraightLaunchStaysStraightOnItsWheelsAndUnderTopSpeed) {
    std::vector<Setting> grid;
    for (const char* car : {"AE86", "S15"}) {
        // Camber pairs, the extremes of the sliders and the first values.
        for (int f : {5, 12, 20}) {
            for (int r : {5, 11, 20}) grid.push_back({car, f, r, 10, 10, 17, 17});
        }
        // Ride heights.
        for (int f : {9, 17, 25}) {
            for (int r : {9, 17, 25}) grid.push_back({car, 15, 11, 10, 10, f, r});
        }
        // Wheel offsets.
        for (int f : {0, 50}) {
            for (int r : {0, 50}) grid.push_back({car, 15, 11, f, r, 17, 17});
        }
        // Everything at once, leaning one way and the other.
        grid.push_back({car, 20, 5, 50, 0, 25, 9});
        grid.push_back({car, 5, 20, 0, 50, 9, 25});
    }
    for (const Setting& s : grid) {
        const Launch r = launch(s);
        char row[200];
        std::snprintf(row, sizeof row, "%s camber %d/%d offset %d/%d height %d/%d: %.2f g, turned %.2f deg, %.2f s "
                      "a wheel up, %.0f of %.0f km/h, up %.2f",
                      s.car, s.frontCamber, s.rearCamber, s.frontOffset, s.rearOffset, s.frontHeight, s.rearHeight,
                      r.maxLateralG, r.maxTurnDeg, r.maxAirS, r.topKmh, r.maxSpeed, r.minUp);
        EXPECT_LT(r.maxLateralG, 0.15f) << row;
        EXPECT_LT(r.maxTurnDeg, 1.0f) << row;
        EXPECT_LT(r.maxAirS, 0.05f) << row;
        EXPECT_LT(r.topKmh, r.maxSpeed + 2.0f) << row;
        EXPECT_GT(r.minUp, 0.97f) << row;
        if (std::getenv("CS_PRINT_GRID")) std::printf("%s\n", row);
    }
}

}  // namespace
}  // namespace cs
