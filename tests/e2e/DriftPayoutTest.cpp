// End to end, headless: from an upgrade bought in the garage to money earned
// by drifting, shown back in the garage and kept for the next start.

#include "app/GameSession.h"
#include "engine/core/Engine.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "store/PlayerValues.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

namespace cs {
namespace {

// Plays the whole money loop through a scripted session: click through the garage, let the donut
// autopilot drift while the script waits, leave through the pause panel, then compare the report
// with the save. The script is a file named in the options, so it must be written before the
// session is constructed. The first test also opens a second session on the same data directory,
// which works only once the first has been destroyed.
class DriftPayoutTest : public testing::TempDataDirTest {};

// Follows the money by its numbers: 25000 at the start, 24000 once the ENGINE upgrade is bought,
// then the drift points on top. With 800.4 points, for example, the balance must lie within 3 of
// 24800.4.
TEST_F(DriftPayoutTest, UpgradeDriveDriftGetPaidAndSeeItInTheGarage) {
    // An ofstream does not create missing directories; without this the script would silently not
    // be written.
    std::filesystem::create_directories(dir);
    options.script = dir / "drift.json";
    std::ofstream(options.script) << R"({"steps": [
        {"wait": 2.2},
        {"click": "GarageCanvas/Menu/UpgradesButton"},
        {"click": "GarageCanvas/Upgrades/ENGINE/Up"},
        {"click": "GarageCanvas/Upgrades/ENGINE/Buy"},
        {"click": "GarageCanvas/Showroom/TestDrive"},
        {"wait": 30},
        {"click": "TrackCanvas/Pause"},
        {"click": "TrackCanvas/PausePanel/Exit"},
        {"wait": 0.5}
    ]})";
    options.autopilot = "donut";
    int32_t money = 0;
    {
        // The inner scope ends this session before the next one opens, since two sessions cannot
        // share a data directory. The balance is kept outside it for the later comparison.
        GameSession game(options);
        game.engine().log().consoleEnabled = false;
        game.start();
        game.runToEnd();
        RunReport r = game.report();
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(r.scenesLoaded, (std::vector<std::string>{"Start_scene", "Garage_scene", "TestTrack", "Garage_scene"}));
        EXPECT_EQ(PlayerValues::elementInDataSet("AE86", "ENGINE"), 1);
        auto j = nlohmann::json::parse(r.toJson());
        EXPECT_EQ(j["money_before"], 25000);
        double points = j["drift_points_total"].get<double>();
        EXPECT_GT(points, 1.0) << "at least one chain was paid";
        money = j["money_after"].get<int32_t>();
        // Each chain is paid rounded, so the sum may differ from the rounded total by a little.
        EXPECT_NEAR(money, 24000 + points, 3.0);
        EXPECT_GT(money, 24000);
        Cars* cars = game.engine().findObjectOfType<Cars>();
        ASSERT_NE(cars, nullptr);
        // The label must show the bare digits, with no currency sign or thousands separator.
        EXPECT_EQ(cars->cash->text(), std::to_string(money));
    }
    // With the script and autopilot left in place, the second session would buy and drift again
    // and change the balance that is being checked.
    options.script.clear();
    options.autopilot.clear();
    GameSession again(options);
    again.engine().log().consoleEnabled = false;
    again.start();
    // The start screen lasts 2 seconds, so 2.5 is enough to reach the garage.
    again.runSeconds(2.5);
    EXPECT_EQ(again.report().money, money);
}

TEST_F(DriftPayoutTest, TrackSelectionToTheDriftTrackAndBack) {
    std::filesystem::create_directories(dir);
    options.script = dir / "race.json";
    std::ofstream(options.script) << R"({"steps": [
        {"wait": 2.2},
        {"click": "GarageCanvas/Menu/RaceButton"},
        {"click": "GarageCanvas/Race/Tracks/Strip/DriftTrack"},
        {"click": "GarageCanvas/Race/Start"},
        {"wait": 20},
        {"click": "TrackCanvas/Pause"},
        {"click": "TrackCanvas/PausePanel/Exit"},
        {"wait": 0.5}
    ]})";
    options.autopilot = "donut";
    GameSession game(options);
    game.engine().log().consoleEnabled = false;
    game.start();
    game.runToEnd();
    RunReport r = game.report();
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.scenesLoaded, (std::vector<std::string>{"Start_scene", "Garage_scene", "DriftTrack", "Garage_scene"}));
    EXPECT_GT(r.drive.driftPointsTotal, 1.0f);
    // The report's money is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(r.money);
    EXPECT_GT(*r.money, 25000) << "the drift was paid";
    // Exit is clicked while the game is paused. A time scale left at the paused value would go
    // with the engine into the garage.
    EXPECT_FLOAT_EQ(game.engine().time().timeScale, 1.0f) << "leaving the pause restored the game speed";
}

}  // namespace
}  // namespace cs
