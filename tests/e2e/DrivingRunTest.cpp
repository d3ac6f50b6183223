// End to end, headless: driving runs on the test track through the session,
// as the command line starts them.

#include "app/GameSession.h"
#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "store/PlayerValues.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace cs {
namespace {

namespace fs = std::filesystem;

// Drives the car by autopilot for a fixed time and checks the figures in the session's JSON
// report. The run helper stores its arguments in the fixture's options, plays one session to the
// end and closes it. Tests can then open another session on the same options to see what reached
// the save. Scene and telemetry path are set on the options before calling run, and they stay set
// until changed.
class DrivingRunTest : public testing::TempDataDirTest {
protected:
    // The session is destroyed on return, which releases the data directory for the next one. An
    // empty car means that none is chosen, so the drive uses the save's own car.
    nlohmann::json run(const std::string& autopilot, double seconds, const std::string& car = "") {
        options.autopilot = autopilot;
        options.car = car;
        options.seconds = seconds;
        GameSession game(options);
        game.engine().log().consoleEnabled = false;
        game.start();
        game.runToEnd();
        return nlohmann::json::parse(game.report().toJson());
    }
};

TEST_F(DrivingRunTest, AutopilotsReportWhatTheyMeasure) {
    auto launch = run("launch", 25.0);
    EXPECT_EQ(launch["scene"], "TestTrack");
    ASSERT_TRUE(launch.contains("time_0_100_s"));
    EXPECT_GT(launch["time_0_100_s"].get<double>(), 1.0) << "the engine needs its start second";
    EXPECT_GT(launch["top_speed_kmh"].get<double>(), 100.0);
    EXPECT_GT(launch["distance_m"].get<double>(), 300.0);
    // A figure that was not measured is left out of the report, not written as zero.
    EXPECT_FALSE(launch.contains("braking_distance_m"));

    auto brake = run("brake", 30.0);
    ASSERT_TRUE(brake.contains("braking_distance_m"));
    // From 100 km/h: never shorter than the tyres' physical limit on grip 1.
    EXPECT_GT(brake["braking_distance_m"].get<double>(), 36.0);
    // 100 km/h is 27.8 m/s, and stopping from there at 1 g takes 27.8² / (2 × 9.81), about 39 m.
    // The bounds of 36 and 70 m thus correspond to a mean deceleration of roughly 1.09 g and 0.56
    // g.
    EXPECT_LT(brake["braking_distance_m"].get<double>(), 70.0);
    // A much higher top speed would mean braking began well above 100 km/h, and the distance could
    // not be held against these bounds.
    EXPECT_LT(brake["top_speed_kmh"].get<double>(), 110.0);

    auto donut = run("donut", 10.0);
    EXPECT_GT(donut["max_lateral_g"].get<double>(), 0.3);
    EXPECT_LT(donut["max_lateral_g"].get<double>(), 1.2);
}

// The R35 is driven without being owned: the report still gives the save's car and money, and the
// reopened save shows no purchase.
TEST_F(DrivingRunTest, ChosenCarLeavesTheProgressAlone) {
    auto r = run("launch", 5.0, "R35");
    EXPECT_EQ(r["current_car"], "AE86");
    EXPECT_EQ(r["money"], 25000);
    GameSession game(options);  // the same save, opened again
    game.engine().log().consoleEnabled = false;
    EXPECT_FALSE(PlayerValues::isCarBought("R35"));
    // The default of 0 makes an absent key pass as well as a stored 0.
    EXPECT_EQ(game.engine().prefs().getInt("TestDrive", 0), 0);
}

TEST_F(DrivingRunTest, ChosenCarPaysItsDriftsIntoNoSave) {
    options.scene = "DriftTrack";
    auto first = run("donut", 12.0, "S15");
    ASSERT_GT(first["drift_points_total"].get<double>(), 1.0) << "the donut drifts and its chains are paid";
    EXPECT_EQ(first["money"], 25000) << "the save's money";
    GameSession game(options);  // the same save, opened again
    game.engine().log().consoleEnabled = false;
    // The session has not been started here; constructing it is enough to make the save readable.
    EXPECT_EQ(PlayerValues::playerMoney(), 25000);
}

TEST_F(DrivingRunTest, TelemetryHasOneLinePerPhysicsStepAndTopSpeedIgnoresTheSpawnDrop) {
    options.telemetry = dir / "drive.jsonl";
    auto r = run("launch", 3.0);
    std::ifstream in(options.telemetry);
    std::string line;
    int lines = 0;
    double lastT = -1.0;
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line);
        const double t = j["t"].get<double>();
        // The first line has no predecessor to measure from. After it, each step must be 0.02 s,
        // so a 3 s run gives about 150 lines.
        if (lines > 0) {
            EXPECT_NEAR(t - lastT, 0.02, 1e-3) << "line " << lines;
        }
        lastT = t;
        // An assertion and not an expectation, because the checks below index the first wheel.
        ASSERT_EQ(j["wheels"].size(), 4u);
        for (const char* key : {"x", "y", "z", "heading", "rpm", "gear", "clutch", "throttle", "brake", "steer",
                                "slip_deg", "drifting", "chain_points", "combo", "walltap"}) {
            EXPECT_TRUE(j.contains(key)) << key;
        }
        for (const char* key : {"forward_slip", "sideways_slip", "compression", "camber", "surface"}) {
            EXPECT_TRUE(j["wheels"][0].contains(key)) << key;
        }
        ++lines;
    }
    // The car is followed from its first frame on the track to the end of the run.
    EXPECT_NEAR(lines, 3.0 / 0.02, 5.0);
    EXPECT_GT(r["top_speed_kmh"].get<double>(), 5.0);

    // Within the engine's start second the car only drops onto its wheels
    // from the spawn point: no driving speed.
    options.telemetry.clear();
    // The same autopilot passed 5 km/h in the 3 s run above, so a figure under 1 here comes from
    // stopping at 0.9 s, before the engine has started.
    auto dropped = run("launch", 0.9);
    EXPECT_LT(dropped["top_speed_kmh"].get<double>(), 1.0);
}

TEST_F(DrivingRunTest, UnknownCarOrAutopilotIsRefused) {
    // Each pair has one bad name and one good one, so either check must refuse on its own. The
    // first std::pair is spelled out because a list of bare braces gives the compiler no element
    // type to deduce.
    for (auto [car, autopilot] : {std::pair{"NOPE", "launch"}, {"AE86", "fly"}}) {
        options.car = car;
        options.autopilot = autopilot;
        try {
            // The refusal comes from the constructor, before start is called. Exit code 2 sets it
            // apart from the 3 used when the data directory is already in use.
            GameSession game(options);
            ADD_FAILURE() << car << "/" << autopilot;
        } catch (const SessionError& e) {
            EXPECT_EQ(e.exitCode, 2) << e.what();
        }
    }
}

}  // namespace
}  // namespace cs
