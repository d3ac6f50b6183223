// A golden run: one fixed minute on the drift track, its telemetry reduced to
// one number. Any change to what the simulation computes (wheels, tyres,
// engine, gearbox, helpers, drift scoring, the physics step, the keyboard's
// axes) moves it; two runs compared with each other would not notice.
//
// The car, the settings, the ground materials and the track are copies kept
// in tests/e2e/golden-run/, so tuning the shipped data (data/) does not move
// the value; the inputs are the script drive.json there (analogue axes and
// the handbrake key, no autopilot).
//
// Updating it on purpose: when a change is meant to alter the driving, run
//   build/test/tests/test_e2e --gtest_filter='GoldenRun.*'
// read the new digest and figures from the failure, check that the figures
// still look like a sane drive, put both into kGolden below in the same
// commit as the change, and say in the commit message why the run moved.
// A change that should not alter the driving (a faster path, a refactor)
// must leave the value as it is.

#include "app/GameSession.h"
#include "content/Content.h"
#include "engine/core/Engine.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace cs {
namespace {

struct Golden {
    uint64_t digest;
    int lines;        // physics steps written
    double x, z;      // where the car ended, m
    double heading;   // degrees
    double points;    // total drift points
};

// Filled from a run of the simulation as committed; see the top of the file.
constexpr Golden kGolden{0xc79c431c2750a084ull, 3099, -2.538, -12.817, 115.29, 69.64};

// FNV-1a over text, so the digest does not depend on the platform's hashing.
void mix(uint64_t& h, const std::string& text) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
}

// The fields that say what the car did, in the precision the telemetry
// writes them; fields added to the telemetry later do not move the digest.
void mixLine(uint64_t& h, const nlohmann::json& j) {
    char buf[64];
    auto num = [&](const nlohmann::json& v, const char* format) {
        std::snprintf(buf, sizeof buf, format, v.get<double>());
        mix(h, buf);
        mix(h, ",");
    };
    for (const char* key : {"t", "x", "y", "z"}) num(j.at(key), "%.3f");
    for (const char* key : {"heading", "speed_kmh", "steer_angle", "slip_deg", "chain_points", "total_points"}) {
        num(j.at(key), "%.2f");
    }
    num(j.at("rpm"), "%.0f");
    num(j.at("clutch"), "%.3f");
    mix(h, std::to_string(j.at("gear").get<int>()) + "," + std::to_string(j.at("combo").get<int>()) + "," +
               std::to_string(j.at("walltap").get<int>()) + "," + (j.at("drifting").get<bool>() ? "d" : "-"));
    for (const auto& w : j.at("wheels")) {
        for (const char* key : {"forward_slip", "sideways_slip", "compression"}) num(w.at(key), "%.4f");
        mix(h, w.at("grounded").get<bool>() ? "g" : "a");
        mix(h, w.at("surface").get<std::string>());
    }
    mix(h, "\n");
}

class GoldenRun : public testing::TempDataDirTest {};

TEST_F(GoldenRun, AFixedMinuteOnTheDriftTrackDrivesAsBefore) {
    const std::filesystem::path fixture = defaultDataRoot() / ".." / "tests" / "e2e" / "golden-run";
    options.dataRoot = fixture;
    options.host = "test";
    options.scene = "DriftTrack";
    options.car = "AE86";
    options.script = fixture / "drive.json";
    options.seconds = 62.0;
    options.telemetry = dir / "telemetry.jsonl";
    {
        GameSession game(options);
        game.engine().log().consoleEnabled = false;
        game.start();
        game.runToEnd();
        ASSERT_TRUE(game.report().errors.empty());
    }

    std::ifstream in(options.telemetry);
    ASSERT_TRUE(in) << options.telemetry;
    uint64_t digest = 0xcbf29ce484222325ull;
    int lines = 0;
    nlohmann::json last;
    for (std::string line; std::getline(in, line);) {
        last = nlohmann::json::parse(line);
        mixLine(digest, last);
        ++lines;
    }
    ASSERT_GT(lines, 0);
    const Golden got{digest, lines, last.at("x").get<double>(), last.at("z").get<double>(),
                     last.at("heading").get<double>(), last.at("total_points").get<double>()};
    char now[256];
    std::snprintf(now, sizeof now, "{0x%016" PRIx64 "ull, %d, %.3f, %.3f, %.2f, %.2f}", got.digest, got.lines, got.x,
                  got.z, got.heading, got.points);
    // The figures first: when the digest moves they show how far the drive moved.
    EXPECT_EQ(got.lines, kGolden.lines) << "this run: " << now;
    EXPECT_NEAR(got.x, kGolden.x, 5e-4) << "this run: " << now;
    EXPECT_NEAR(got.z, kGolden.z, 5e-4) << "this run: " << now;
    EXPECT_NEAR(got.heading, kGolden.heading, 5e-3) << "this run: " << now;
    EXPECT_NEAR(got.points, kGolden.points, 5e-3) << "this run: " << now;
    EXPECT_EQ(got.digest, kGolden.digest) << "the telemetry of the fixed minute changed; this run: " << now;
}

}  // namespace
}  // namespace cs
