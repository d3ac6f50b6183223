// End to end, headless: the figure-eight drift autopilots on the drift track,
// with the analogue axes and with the keys a person at a keyboard has. Each
// row is one 60 s drive of a stock car; the report's drift figures are what
// a player would reach driving well.

#include "app/GameSession.h"
#include "engine/core/Engine.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "vehicle/SpawnPoint.h"
#include "vehicle/VHX_Camera.h"
#include "vehicle/VHX_CarControllerV3.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdio>

namespace cs {
namespace {

struct Row {
    const char* car;
    const char* autopilot;
    float minHoldS;   // 20–45° of body slip at 35 km/h or more, unbroken
    int minCombo;     // highest combo factor within the minute
    bool targets;     // false: the combo and spins are only reported
};

class DriftAutopilotTest : public testing::TempDataDirTest, public ::testing::WithParamInterface<Row> {};

TEST_P(DriftAutopilotTest, HoldsASlideLinksSwingsAndNeverSpins) {
    const Row& row = GetParam();
    options.scene = "DriftTrack";
    options.car = row.car;
    options.autopilot = row.autopilot;
    options.seconds = 60.0;
    GameSession game(options);
    Engine& e = game.engine();
    e.log().consoleEnabled = false;
    game.start();
    // The minute frame by frame, noting when the combo first reached X5.
    double x5At = -1.0;
    const double end = e.time().unscaledTime + *options.seconds;
    while (e.time().unscaledTime + 1e-9 < end) {
        game.frame();
        const SpawnPoint* spawn = e.findObjectOfType<SpawnPoint>();
        const VHX_CarControllerV3* car =
            spawn && spawn->spawnedCar ? spawn->spawnedCar->getComponent<VHX_CarControllerV3>() : nullptr;
        if (x5At < 0.0 && car && car->comboCount >= 5) x5At = e.time().unscaledTime;
    }
    const auto r = nlohmann::json::parse(game.report().toJson());
    char figures[240];
    std::snprintf(figures, sizeof figures,
                  "%s %s: held %.1f s, highest combo X%d (X5 at %.0f s), %d spins, %zu chains, slip up to %.0f deg", row.car,
                  row.autopilot, r["longest_drift_hold_s"].get<double>(), r["highest_combo"].get<int>(), x5At,
                  r["spins"].get<int>(), r["chains"].size(), r["max_slip_deg"].get<double>());
    std::printf("[ measured ] %s\n", figures);
    ASSERT_GT(r["distance_m"].get<double>(), 200.0) << figures;
    EXPECT_GE(r["longest_drift_hold_s"].get<double>(), row.minHoldS) << figures;
    if (!row.targets) return;
    EXPECT_GE(r["highest_combo"].get<int>(), row.minCombo) << figures;
    EXPECT_EQ(r["spins"].get<int>(), 0) << figures;
    // The swings are linked into a chain that the player would be paid for.
    ASSERT_FALSE(r["chains"].empty()) << figures;
}

INSTANTIATE_TEST_SUITE_P(
    StockCars, DriftAutopilotTest,
    ::testing::Values(Row{"AE86", "eight", 5.0f, 5, true}, Row{"S15", "eight", 5.0f, 5, true},
                      // Other classes hold the first slide; their combo and spins are
                      // reported (a minute links four or five swings at best, so the
                      // combo there moves with any change to the driving).
                      Row{"RX7", "eight", 5.0f, 0, false},    // rear drive, mid price
                      Row{"GT500", "eight", 5.0f, 0, false},  // rear drive, dear
                      Row{"R35", "eight", 5.0f, 0, false},    // all-wheel drive
                      Row{"AE86", "eight-keys", 5.0f, 5, true}, Row{"S15", "eight-keys", 5.0f, 5, true}),
    [](const ::testing::TestParamInfo<Row>& param) {
        std::string name = std::string(param.param.car) + "_" + param.param.autopilot;
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

// The chase camera in a donut and in the figure eight: the car stays in the
// middle third of the screen, and the view never turns round to its nose.
class ChaseCameraRun : public testing::TempDataDirTest {};

TEST_F(ChaseCameraRun, KeepsTheSlidingCarInTheMiddleOfTheView) {
    for (const char* autopilot : {"donut", "eight"}) {
        options.scene = "DriftTrack";
        options.autopilot = autopilot;
        options.seconds = 30.0;
        GameSession game(options);
        Engine& e = game.engine();
        e.log().consoleEnabled = false;
        game.start();
        int frames = 0, outside = 0, facingNose = 0;
        float fastest = 0.0f;
        while (e.time().unscaledTime < 30.0) {
            game.frame();
            SpawnPoint* spawn = e.findObjectOfType<SpawnPoint>();
            Camera* camera = Camera::main();
            if (!spawn || !spawn->spawnedCar || !camera || e.time().unscaledTime < 4.0) continue;
            const Transform& car = spawn->spawnedCar->transform();
            const glm::vec3 p = camera->worldToScreenPoint(car.position() + glm::vec3(0.0f, 0.5f, 0.0f));
            const float w = static_cast<float>(e.platform().screenWidth), h = static_cast<float>(e.platform().screenHeight);
            ++frames;
            if (p.z <= 0.0f || p.x < w / 3.0f || p.x > 2.0f * w / 3.0f || p.y < h / 3.0f || p.y > 2.0f * h / 3.0f) ++outside;
            glm::vec3 look = camera->transform().forward(), nose = car.forward();
            look.y = nose.y = 0.0f;
            if (glm::dot(glm::normalize(look), glm::normalize(nose)) < 0.25f) ++facingNose;
            fastest = std::max(fastest, glm::length(spawn->spawnedCar->getComponent<RigidBody>()->velocity()) * 3.6f);
        }
        ASSERT_GT(frames, 1000) << autopilot;
        EXPECT_EQ(outside, 0) << autopilot << ": frames with the car outside the middle third";
        EXPECT_EQ(facingNose, 0) << autopilot << ": frames looking at the car's nose";
        std::printf("[ measured ] %s: %d frames, fastest %.0f km/h\n", autopilot, frames, fastest);
    }
}

}  // namespace
}  // namespace cs
