// Headless drives on each of the ten tracks, from the spawn: a donut
// that pays drift money, a launch down the straight ahead, and a minute of
// random inputs. Throughout, the car stays inside the track's bounds and never
// sinks below the ground under it.

#include "app/GameSession.h"
#include "content/Content.h"
#include "content/TrackFile.h"
#include "content/TrackGeometry.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/RigidBody.h"
#include "vehicle/VHX_CarControllerV3.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

namespace cs {
namespace {

class TrackDrivesTest : public testing::TempDataDirTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        track_ = readTrackFile(defaultDataRoot() / "tracks" / (std::string(GetParam()) + ".json"));
        layout_ = std::make_unique<TrackLayout>(track_);
        options.scene = GetParam();
        // The drift track has no bounds of its own: its ground blocks are.
        if (!(track_.boundsMax.x > track_.boundsMin.x)) {
            track_.boundsMin = glm::vec2(1e9f);
            track_.boundsMax = glm::vec2(-1e9f);
            for (const TrackBlock& b : track_.blocks) {
                const glm::vec2 c{b.position.x, b.position.z}, h = glm::vec2(std::max(b.size.x, b.size.z)) * 0.5f;
                track_.boundsMin = glm::min(track_.boundsMin, c - h);
                track_.boundsMax = glm::max(track_.boundsMax, c + h);
            }
        }
    }

    // Runs frames, checking the car every few of them; feed is called before
    // each frame.
    void drive(GameSession& game, int frames, const std::function<void(Engine&, int)>& feed, const char* what) {
        Engine& e = game.engine();
        for (int i = 0; i < frames; ++i) {
            feed(e, i);
            game.frame();
            if (i % 15 != 0) continue;
            auto* car = e.findObjectOfType<VHX_CarControllerV3>();
            ASSERT_NE(car, nullptr) << what << ": no car on " << GetParam();
            const glm::vec3 p = car->transform().position();
            ASSERT_TRUE(p.x > track_.boundsMin.x && p.x < track_.boundsMax.x && p.z > track_.boundsMin.y &&
                        p.z < track_.boundsMax.y)
                << what << " left the world at " << p.x << ", " << p.z << " after " << i << " frames";
            const float ground = layout_->groundAt(p.x, p.z);
            ASSERT_GT(p.y, ground - 1.0f) << what << " sank below the ground (" << ground << ") at " << p.x << ", "
                                          << p.z << " after " << i << " frames";
        }
    }

    TrackData track_;
    std::unique_ptr<TrackLayout> layout_;
};

TEST_P(TrackDrivesTest, DonutPaysAndLaunchRunsTheStraight) {
    {
        options.autopilot = "donut";
        GameSession game(options);
        game.engine().log().consoleEnabled = false;
        game.start();
        game.runFrames(60);
        auto* car = game.engine().findObjectOfType<VHX_CarControllerV3>();
        ASSERT_NE(car, nullptr);
        // On the ground at the spawn, not hanging in the air.
        const glm::vec3 p = car->transform().position();
        EXPECT_LT(p.y - layout_->groundAt(p.x, p.z), 1.5f) << "the car stands on the ground at the spawn";
        // The donut autopilot straightens up after nine seconds, which pays the chain.
        drive(game, 60 * 11, [](Engine&, int) {}, "the donut");
        const nlohmann::json r = nlohmann::json::parse(game.report().toJson());
        EXPECT_GT(r["money_after"].get<int>(), r["money_before"].get<int>()) << "the donut's drift was paid";
    }
    options.autopilot.clear();
    GameSession game(options);
    game.engine().log().consoleEnabled = false;
    game.start();
    game.runFrames(2);
    auto* car = game.engine().findObjectOfType<VHX_CarControllerV3>();
    ASSERT_NE(car, nullptr);
    const glm::vec3 start = car->transform().position();
    float furthest = 0.0f;
    // Full throttle until 100 m from the spawn (the engine's start second
    // and a stock car's pull take most of ten seconds).
    for (int second = 0; second < 16 && furthest <= 100.0f; ++second) {
        drive(game, 60,
              [&](Engine& e, int) {
                  e.input().feedAxis("Vertical", 1.0f);
                  furthest = std::max(furthest, glm::length(car->transform().position() - start));
              },
              "the launch");
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(furthest, 100.0f) << "a straight of 100 m from the spawn";
}

// A minute of a player who mashes the keys: steering and pedals changed
// every third of a second, the handbrake pulled every second and a half.
TEST_P(TrackDrivesTest, AMinuteOfRandomInputsStaysInTheWorld) {
    GameSession game(options);
    game.engine().log().consoleEnabled = false;
    game.start();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
    float steer = 0.0f, pedal = 1.0f;
    drive(game, 60 * 60,
          [&](Engine& e, int i) {
              if (i % 20 == 0) {
                  steer = axis(random);
                  pedal = i < 120 ? 1.0f : axis(random) * 0.5f + 0.5f;
              }
              e.input().feedAxis("Horizontal", steer);
              e.input().feedAxis("Vertical", pedal);
              if (i % 90 == 45) e.input().feedKey(KeyCode::Space, true);
              if (i % 90 == 60) e.input().feedKey(KeyCode::Space, false);
          },
          "random driving");
}

// Round a block of City as a driver would, steering for the corners: along
// the ring, left into First, left at the crossing into Harbour and left onto
// the ring again. Each of these corners is a junction: none may be walled.
// The round is driven at three paces, so that it does not pass by the luck of
// one line through the corners (a driver that floored a rear-drive car at full
// lock spun it after every corner and reached the last one, after two crashes,
// only by rounding).
using CityJunctionsTest = testing::TempDataDirTest;

TEST_F(CityJunctionsTest, ACarDrivesRoundABlockThroughItsJunctions) {
    struct Pace {
        float straight, corner;  // km/h
    };
    const Pace paces[] = {{45.0f, 20.0f}, {35.0f, 15.0f}, {55.0f, 25.0f}};
    options.scene = "City";
    for (const Pace& pace : paces) {
        GameSession game(options);
        game.engine().log().consoleEnabled = false;
        LogCapture log(game.engine().log());
        game.start();
        game.runFrames(2);
        auto* car = game.engine().findObjectOfType<VHX_CarControllerV3>();
        ASSERT_NE(car, nullptr);
        const glm::vec2 corners[] = {{-120, -200}, {-120, -120}, {-200, -120}, {-200, -185}};
        std::size_t next = 0;
        int frames = 0, stuck = 0, backing = 0;
        while (next < std::size(corners) && frames < 60 * 60) {
            const glm::vec3 p = car->transform().position(), f = car->transform().forward();
            const glm::vec2 to = corners[next] - glm::vec2(p.x, p.z);
            if (glm::length(to) < 9.0f) {
                ++next;
                continue;
            }
            // Positive: the corner lies to the right of the nose.
            const float error = std::atan2(f.z * to.x - f.x * to.y, f.x * to.x + f.z * to.y);
            const float kmh = glm::length(car->rigid->velocity()) * 3.6f;
            float steer = std::clamp(error / 0.5f, -1.0f, 1.0f), pedal;
            if (backing > 0) {
                // Nose against something: back out with the wheel the other way
                // (the automatic box takes reverse after the brake is held at rest).
                --backing;
                steer = -steer;
                pedal = -1.0f;
            } else {
                stuck = frames > 180 && kmh < 2.0f ? stuck + 1 : 0;
                if (stuck > 60) {
                    stuck = 0;
                    backing = 90;
                }
                // Slow for the corner ahead and while the nose is still off the
                // line; feed the throttle in gently with the wheel turned.
                const float wanted = std::abs(error) > 0.3f      ? pace.corner * 0.75f
                                     : glm::length(to) < 30.0f ? pace.corner
                                                               : pace.straight;
                pedal = std::clamp((wanted - kmh) / 10.0f, -0.6f, 1.0f);
                if (std::abs(steer) > 0.5f) pedal = std::min(pedal, 0.4f);
            }
            game.engine().input().feedAxis("Horizontal", steer);
            game.engine().input().feedAxis("Vertical", pedal);
            game.frame();
            ++frames;
        }
        EXPECT_EQ(next, std::size(corners)) << "at " << pace.straight << " km/h: stopped short of corner " << next
                                            << " at " << car->transform().position().x << ", "
                                            << car->transform().position().z;
        EXPECT_FALSE(log.contains("Car reset")) << "at " << pace.straight << " km/h: the car was never stuck or put back";
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackDrivesTest,
                         ::testing::Values("DriftTrack", "Waterfront", "Docks_containers", "Mountains", "Vladi", "Green_Track",
                                           "Green_Track2", "City", "Duster", "Ebisu"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

}  // namespace
}  // namespace cs
