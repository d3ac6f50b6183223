// End to end, headless: the game as a player meets it, on a real save file.

#include "app/GameSession.h"
#include "app/Options.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "engine/prefs/SqlitePreferences.h"
#include "garage/Cars.h"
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

// Runs the garage as a player would, by direct clicks or by a JSON script, and checks the result
// in the report, in the live scene and in a session reopened on the same data directory. Sessions
// on one directory must follow one another, so tests close the first before opening the next.
// Between the garage tests stand checks of the option parser, the README's option table and the
// script parser, which need no session at all.
class GarageFlowTest : public testing::TempDataDirTest {
protected:
    // The session is returned constructed but not started, so a test can attach a log capture or
    // look at restored settings first. The pointer lets a test end the session early with reset.
    std::unique_ptr<GameSession> open() {
        auto s = std::make_unique<GameSession>(options);
        s->engine().log().consoleEnabled = false;
        return s;
    }
};

// A fresh first start, start screen to garage, logs no error and no warning.
TEST_F(GarageFlowTest, AFreshFirstStartLogsNoError) {
    auto game = open();
    LogCapture log(game->engine().log());
    game->start();
    game->runSeconds(2.5);
    ASSERT_EQ(game->report().scene, "Garage_scene");
    for (const LogCapture::Line& line : log.lines()) {
        EXPECT_LT(line.level, LogLevel::Warning) << line.text;
    }
}

// Buys the second car in one session and looks for it in the next, so the name and the money must
// have gone through the save file.
TEST_F(GarageFlowTest, BuyACarAndFindItAfterARestart) {
    int32_t price = 0;
    std::string bought;
    {
        auto game = open();
        game->start();
        EXPECT_EQ(game->report().scene, "Start_scene");
        // 1.9 s and then 0.2 s more put one check on either side of the 2 second start panel.
        game->runSeconds(1.9);
        EXPECT_EQ(game->report().scene, "Start_scene") << "the start panel waits 2 seconds";
        game->runSeconds(0.2);
        ASSERT_EQ(game->report().scene, "Garage_scene");
        game->frame();

        std::string error;
        ASSERT_TRUE(game->click("GarageCanvas/Showroom/Next", &error)) << error;
        game->frame();
        Cars* cars = game->engine().findObjectOfType<Cars>();
        ASSERT_NE(cars, nullptr);
        // Name and price are read from the live showroom, so the test does not depend on the
        // catalogue's figures. They are copied to outer variables because the Cars object ends
        // with its session.
        bought = cars->carNames[1];
        price = cars->carPrices[1];
        ASSERT_TRUE(game->click("GarageCanvas/Showroom/CanBuy/Buy", &error)) << error;
        game->frame();
        EXPECT_EQ(game->report().currentCar, bought);
    }
    // The first session ended at the brace above; while it lived, this one would have been
    // refused.
    auto game = open();
    game->start();
    game->runSeconds(2.5);
    RunReport r = game->report();
    EXPECT_EQ(r.scene, "Garage_scene");
    EXPECT_EQ(r.currentCar, bought);
    ASSERT_TRUE(r.money);
    EXPECT_EQ(*r.money, 25000 - price);
    Cars* cars = game->engine().findObjectOfType<Cars>();
    ASSERT_NE(cars, nullptr);
    EXPECT_EQ(cars->currentCar->name, bought);
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(GarageFlowTest, ScriptDrivesTheShowroomAndTheReportSaysWhatHappened) {
    fs::create_directories(dir);
    fs::path script = dir / "buy.json";
    // The last click browses back after the purchase. The check on current_car below therefore
    // also shows that browsing alone does not change the chosen car.
    std::ofstream(script) << R"({"steps": [
        {"wait": 2.2},
        {"click": "GarageCanvas/Showroom/Next"},
        {"click": "GarageCanvas/Showroom/CanBuy/Buy"},
        {"click": "GarageCanvas/Showroom/Previous"},
        {"wait": 0.1}
    ]})";
    options.script = script;
    auto game = open();
    game->start();
    game->runToEnd();
    RunReport r = game->report();
    auto j = nlohmann::json::parse(r.toJson());
    EXPECT_EQ(j["scene"], "Garage_scene");
    // The waits add up to 2.3 s, which is 138 frames at 60 a second; 130 leaves a little room.
    EXPECT_GT(j["frames"].get<int>(), 130);
    // Simulated time advances a fixed 1/60 s per frame however fast the machine is, so 138 frames
    // give 2.3 s. Wall time has no such tie and is only checked for not being negative.
    EXPECT_NEAR(j["sim_seconds"].get<double>(), r.frames / 60.0, 1e-6);
    EXPECT_GE(j["wall_seconds"].get<double>(), 0.0);
    EXPECT_LT(j["money"].get<int>(), 25000);
    EXPECT_NE(j["current_car"], "AE86");
    EXPECT_EQ(j["scenes_loaded"], nlohmann::json::array({"Start_scene", "Garage_scene"}));
    EXPECT_TRUE(j["errors"].empty());
}

TEST_F(GarageFlowTest, ClickOnAHiddenButtonIsAReportedError) {
    fs::create_directories(dir);
    fs::path script = dir / "bad.json";
    // The AE86 is owned: its buy group is hidden.
    std::ofstream(script) << R"({"steps": [{"wait": 2.2}, {"click": "GarageCanvas/Showroom/CanBuy/Buy"}]})";
    options.script = script;
    auto game = open();
    game->start();
    game->runToEnd();
    RunReport r = game->report();
    // A failed click does not throw: the run goes on to its end and the failure is listed in the
    // report. Exactly one entry also shows that nothing else went wrong.
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("CanBuy/Buy"), std::string::npos);
    EXPECT_EQ(*r.money, 25000);
}

TEST_F(GarageFlowTest, SecondInstanceOnTheSameDataDirectoryIsRefused) {
    // This session must stay alive through the try block, since it is what holds the data
    // directory.
    auto first = open();
    try {
        GameSession second(options);
        FAIL() << "a second game started on the same save";
    } catch (const SessionError& e) {
        EXPECT_EQ(e.exitCode, 3);
        EXPECT_NE(std::string(e.what()).find("already running"), std::string::npos);
    }
    // Destroying the first session must free the directory at once, so the next construction
    // succeeds without a wait.
    first.reset();
    EXPECT_NO_THROW(GameSession again(options));
}

TEST_F(GarageFlowTest, DamagedSaveIsKeptAsideAndTheGameStarts) {
    fs::create_directories(dir);
    // Written before the session opens, so the constructor meets a file that is not SQLite at all.
    std::ofstream(dir / "prefs.sqlite3") << "this is not a database";
    auto game = open();
    LogCapture log(game->engine().log());
    game->start();
    game->runSeconds(2.5);
    EXPECT_EQ(game->report().scene, "Garage_scene");
    EXPECT_EQ(*game->report().money, 25000);
    bool kept = false;
    for (auto& entry : fs::directory_iterator(dir)) {
        // rfind with position 0 matches only at the start of the name, so this is a prefix test.
        // Whatever follows the dash is left open.
        if (entry.path().filename().string().rfind("prefs.sqlite3.corrupt-", 0) == 0) {
            std::ifstream in(entry.path());
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // One file with exactly the original bytes is enough; the |= keeps an earlier match
            // when other files follow.
            kept |= content == "this is not a database";
        }
    }
    EXPECT_TRUE(kept);
}

TEST_F(GarageFlowTest, GraphicsChoiceIsKeptForTheNextRun) {
    {
        auto game = open();
        game->start();
        game->runSeconds(2.5);
        // The options panel has to be opened first, because a click on a hidden button is an
        // error.
        for (const char* path : {"GarageCanvas/Menu/OptionsButton", "GarageCanvas/Options/Low"}) {
            std::string error;
            ASSERT_TRUE(game->click(path, &error)) << error;
            game->frame();
        }
        EXPECT_EQ(game->engine().platform().qualityLevel, 2);
    }
    auto game = open();
    // Checked before start, so the stored level must already be applied while the session is being
    // constructed.
    EXPECT_EQ(game->engine().platform().qualityLevel, 2);
    game->start();
    game->runSeconds(2.5);
    // The default of -1 tells a missing key apart from a stored level.
    EXPECT_EQ(game->engine().prefs().getInt("Graphics", -1), 2);
}

// parseOptions does not throw: it returns a result whose error text is empty when the arguments
// are good. Each case needs just a fragment of that text, so the wording around it may change.
TEST(LaunchOptionsTest, BadOptionsAreRefusedWithAMessage) {
    struct Case { std::vector<std::string> args; const char* error; };
    const Case cases[] = {
        {{"--bogus"}, "unknown option"},
        {{"--seconds"}, "needs"},
        {{"--seconds", "-1"}, "positive"},
        {{"--seconds", "abc"}, "positive"},
        {{"--report", "xml"}, "json"},
        {{"--data-dir", "--headless"}, "needs"},
        {{"--seconds", "2e6"}, "at most 1000000 seconds"},  // says the limit, not "positive"
        {{"--size", "640x480"}, "from 800x600"},
        {{"--lang", "fr"}, "en and zh"},
        {{"--seconds", "0x10"}, "decimal"},  // not read as 16 s
        {{"--seconds", "inf"}, "decimal"},
        {{"--data-dir", ""}, "--data-dir needs a path"},  // not the player's real save directory
        {{"--data-root", ""}, "--data-root needs a path"},
        // The on-screen controls take the car's inputs: an autopilot would stand still.
        {{"--touch", "--autopilot", "donut"}, "--autopilot cannot be combined with --touch"},
    };
    for (const Case& c : cases) {
        auto r = parseOptions(c.args);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.args[0] << ": " << r.error;
    }
    // A good command line is parsed too; otherwise a parser that refused everything would pass the
    // cases above.
    auto ok = parseOptions({"--headless", "--seconds", "2.5", "--report", "json", "--data-dir", "/tmp/x"});
    EXPECT_TRUE(ok.error.empty());
    EXPECT_DOUBLE_EQ(*ok.options.seconds, 2.5);
    EXPECT_TRUE(ok.options.reportJson);
}

// The README's table of options is the one the option table prints.
TEST(LaunchOptionsTest, TheReadmeTableIsTheOptionTable) {
    std::ifstream in(defaultDataRoot() / ".." / "README.md");
    ASSERT_TRUE(in) << "README.md next to data/";
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string table = optionsMarkdownTable();
    // The whole table is searched for as one string, so a difference in spacing or row order fails
    // as surely as a missing option.
    EXPECT_NE(readme.find(table), std::string::npos)
        << "README.md's options table is out of date; paste the output of countersteer --help-markdown";
    // The bar in en|zh carries a backslash because a bare one would end the cell in a Markdown
    // table.
    for (const char* option : {"--touch", "--help-markdown", "--lang en\\|zh"}) {
        EXPECT_NE(table.find(option), std::string::npos) << option;
    }
    const std::string help = helpText();
    EXPECT_NE(help.find("--touch"), std::string::npos);
    EXPECT_EQ(help.find('`'), std::string::npos) << "no Markdown marks in --help";
}

// Steps are counted from zero: in the Banana case the wait is valid, so the message must name
// steps[1]. The parser alone is under test, so no scene is loaded and the paths need not exist.
TEST(ScriptTest, BadScriptsNameTheStep) {
    struct Case { const char* json; const char* error; };
    const Case cases[] = {
        {"[", "not valid JSON"},
        {R"({"steps": 3})", "\"steps\" array"},
        {R"({"steps": [{"wait": -1}]})", "steps[0]"},
        {R"({"steps": [{"wait": 1}, {"key": "Banana"}]})", "steps[1]"},
        {R"({"steps": [{"jump": true}]})", "one of wait, click, key, axis, drag, hold or pointer"},
        {R"({"steps": [{"drag": "A", "from": [0, 0]}]})", "\"from\" and \"to\""},
        {R"({"steps": [{"drag": "A", "path": [[0, 0]]}]})", "two or more"},
        {R"({"steps": [{"drag": "A", "from": [0], "to": [1, 1]}]})", "[x, y]"},
        {R"({"steps": [{"hold": 3}]})", "object path"},
        {R"({"steps": [{"pointer": "press"}]})", "down, move or up"},
        {R"({"steps": [{"wait": 1e7}]})", "from 0 to 3600"},  // would never end
        {R"({"steps": [{"wait": 1e999}]})", "not valid JSON"},  // too large even for a double
        {R"({"steps": [{"hold": "A", "seconds": 1e9}]})", "from 0 to 3600"},
        {R"({"steps": [{"axis": "Horizontal", "value": true}]})", "from -1 to 1"},
        {R"({"steps": [{"axis": "Horizontal", "value": 7}]})", "from -1 to 1"},
        {R"({"steps": [{"key": "Space", "action": 3}]})", "steps[0]: \"action\""},
        {R"({"steps": [{"axis": "Horizontal", "clear": "yes"}]})", "steps[0]: \"clear\""},
    };
    for (const Case& c : cases) {
        try {
            // The result is dropped because only the exception matters. A script that parses falls
            // through to the failure, which prints it and lets the other cases run.
            parseScript(c.json);
            ADD_FAILURE() << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// A wait at the end of a script is waited before the run ends.
TEST_F(GarageFlowTest, TrailingWaitIsWaited) {
    std::filesystem::create_directories(dir);
    options.script = dir / "wait.json";
    std::ofstream(options.script) << R"({"steps": [{"wait": 0.5}, {"key": "Space"}, {"wait": 1.5}]})";
    auto game = open();
    game->start();
    game->runToEnd();
    // The two waits come to 2.0 s, and the tiny allowance covers rounding in the summed frame
    // times. The upper bound leaves 0.2 s, or 12 frames, for the key press and for ending the run.
    EXPECT_GE(game->report().simSeconds, 2.0 - 1e-6);
    EXPECT_LT(game->report().simSeconds, 2.2);
}

// The script's pointer is the mouse: a drag on the colour box and the hue
// slider paints the car, a drag behind the buttons turns the camera, a hold
// on a button is one click.
TEST_F(GarageFlowTest, ScriptedDragsAndHoldsWorkTheWidgets) {
    std::filesystem::create_directories(dir);
    options.script = dir / "paint.json";
    std::ofstream(options.script) << R"({"steps": [
        {"wait": 2.3},
        {"click": "GarageCanvas/Menu/PaintButton"},
        {"drag": "GarageCanvas/Paint/Hue", "from": [0.5, 0.9], "to": [0.5, 0.6], "seconds": 0.2},
        {"drag": "GarageCanvas/Paint/SaturationValue", "path": [[0.2, 0.8], [0.9, 0.1], [0.8, 0.2]]},
        {"hold": "GarageCanvas/Paint/NextRims", "seconds": 0.3},
        {"pointer": "down", "on": "GarageCanvas/OrbitArea", "at": [0.5, 0.08]},
        {"pointer": "move", "on": "GarageCanvas/OrbitArea", "at": [0.55, 0.08]},
        {"pointer": "move", "on": "GarageCanvas/OrbitArea", "at": [0.6, 0.08]},
        {"pointer": "up", "on": "GarageCanvas/OrbitArea", "at": [0.6, 0.08]},
        {"wait": 0.1}
    ]})";
    GameSession game(options);
    game.engine().log().consoleEnabled = false;
    game.start();
    // This stops 0.1 s short of the script's first wait, so the garage is loaded but no step has
    // touched the camera yet. The rotation taken below is thus the one before the drag.
    game.runSeconds(2.2);
    ASSERT_EQ(game.report().scene, "Garage_scene");
    SceneObject* camera = game.engine().findObject("Camera");
    ASSERT_NE(camera, nullptr);
    const glm::quat before = camera->transform().rotation();
    game.runToEnd();
    RunReport r = game.report();
    // Clicks and drags that fail are collected here, so this comes first: the checks below would
    // otherwise fail without saying why.
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    // The box's end point: high saturation and value of a hue a third of the way round.
    const std::string color = PlayerValues::paintInDataSet("AE86", "BODYCOLOR");
    EXPECT_NE(color, "100.100.100");
    EXPECT_EQ(PlayerValues::paintInDataSet("AE86", "CURRENTRIMS"), "7") << "one hold, one step";
    // The dot product of two unit quaternions is the cosine of half the angle between them, and
    // its sign is dropped because q and -q are the same rotation. Below 0.99999 means a turn of
    // more than about half a degree.
    EXPECT_LT(std::abs(glm::dot(before, camera->transform().rotation())), 0.99999f) << "the camera turned";
}

}  // namespace
}  // namespace cs
