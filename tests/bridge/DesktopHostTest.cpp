// The desktop host end to end, headless, on a real save: the showcase that
// pays the reward, the quit dialog, the privacy page, the channel file, and
// the test host answering a script.

#include "app/GameSession.h"
#include "bridge/desktop/DesktopHost.h"
#include "bridge/desktop/Showcase.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"
#include "store/PlayerValues.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace cs {
namespace {

namespace fs = std::filesystem;

// Plays whole game sessions by clicking objects by path and stepping frames, then judges the
// outcome from scene objects, label texts and the session report. A test sets the inherited
// options first, because a GameSession is built from them; garage() then starts one and brings it
// to the garage. click() steps a frame after the click, so its effect can be checked right away.
// LanguageManager keeps the language in static fields that outlive a session, so the fixture
// clears them around each test, and the test that runs two languages clears isLoad between its
// sessions.
class DesktopHostTest : public testing::TempDataDirTest {
protected:
    // Each run chooses its language afresh.
    DesktopHostTest() { LanguageManager::isLoad = false; }
    ~DesktopHostTest() override {
        // The language is static and shared by the tests of one process: without this reset, a
        // test that ran in Chinese could hand its language on to the next one.
        LanguageManager::mLanguage = Language::English;
        LanguageManager::forcedLanguage.reset();
        LanguageManager::isLoad = false;
    }

    // A session in the garage.
    std::unique_ptr<GameSession> garage() {
        auto s = std::make_unique<GameSession>(options);
        s->engine().log().consoleEnabled = false;
        s->start();
        // The start scene gives way to the garage by itself, and 2.2 seconds of game time cover
        // that. The check after it is an EXPECT because an ASSERT returns without a value and
        // would not compile in a function that returns one.
        s->runSeconds(2.2);
        EXPECT_EQ(s->report().scene, "Garage_scene");
        return s;
    }
    void click(GameSession& s, const std::string& path) {
        std::string error;
        // A failed ASSERT leaves click() alone, not the calling test: the frame below is skipped
        // and the test goes on with its next line.
        ASSERT_TRUE(s.click(path, &error)) << path << ": " << error;
        s.frame();
    }
    bool shown(GameSession& s, const std::string& path) { return s.engine().findObject(path) != nullptr; }
    std::string text(GameSession& s, const std::string& path) {
        SceneObject* o = s.engine().findObject(path);
        // A missing object reads as "(none)", so a comparison fails with a readable value. An
        // object that is found must carry a TextLabel.
        return o ? o->getComponent<TextLabel>()->text() : "(none)";
    }
};

TEST_F(DesktopHostTest, WatchingTheShowcasePays2000AndTheMoneyIsThereAfterARestart) {
    {
        // The inner block ends this session before the next one is built, so the money read at the
        // end of the test has to come from the store and not from memory.
        auto game = garage();
        click(*game, "GarageCanvas/Showroom/MoneyBox");
        click(*game, "GarageCanvas/MoneyPanel/Watch");
        ASSERT_TRUE(shown(*game, "Showcase"));
        EXPECT_FALSE(shown(*game, "GarageCanvas")) << "the garage's screen steps aside";
        Camera* camera = Camera::main();
        ASSERT_NE(camera, nullptr);
        // Copied by value, so it still holds the old position once the camera has moved.
        glm::vec3 before = camera->object().transform().position();
        game->runSeconds(5.0);
        EXPECT_GT(glm::length(camera->object().transform().position() - before), 1.0f) << "the camera flies round";
        // This fixes the length of the showcase: 10 left after 5 seconds makes 15 in all. The 10.2
        // seconds run below end at 15.2, just past the payment.
        EXPECT_EQ(text(*game, "Showcase/BottomBar/Countdown"), "10");
        EXPECT_EQ(*game->report().money, 25000) << "nothing is paid before the end";
        game->runSeconds(10.2);
        EXPECT_FALSE(shown(*game, "Showcase"));
        EXPECT_TRUE(shown(*game, "GarageCanvas/Showroom"));
        EXPECT_FALSE(shown(*game, "GarageCanvas/MoneyPanel"));
        // 25000 at the start plus 2000. The report and the showroom's label are checked apart,
        // since the label has to be refreshed as well as the value.
        EXPECT_EQ(*game->report().money, 27000);
        EXPECT_EQ(text(*game, "GarageCanvas/Showroom/Money"), "27000");
        EXPECT_EQ(text(*game, "AlertBox/Box/Text"), "Congratulations on receiving the 2000 cash reward!");
        click(*game, "AlertBox/Box/Ok");
        EXPECT_FALSE(shown(*game, "AlertBox"));
    }
    auto game = garage();
    EXPECT_EQ(*game->report().money, 27000);
}

TEST_F(DesktopHostTest, SkippingTheShowcasePaysNothingAndSaysWhy) {
    // Must be set before garage(), which builds the session from the options. The alert is then
    // expected in Chinese.
    options.lang = "zh";
    auto game = garage();
    click(*game, "GarageCanvas/Showroom/MoneyBox");
    click(*game, "GarageCanvas/MoneyPanel/Watch");
    game->runSeconds(3.0);
    click(*game, "Showcase/BottomBar/Skip");
    game->frame();
    EXPECT_FALSE(shown(*game, "Showcase"));
    EXPECT_TRUE(shown(*game, "GarageCanvas/MoneyPanel")) << "the panel stays open";
    EXPECT_EQ(*game->report().money, 25000);
    EXPECT_EQ(text(*game, "AlertBox/Box/Text"), "观看完整视频才能获得奖励!");
    // 3 seconds before the skip and 15 after it make 18, more than the full 15, so a countdown
    // still running would have paid by now.
    game->runSeconds(15.0);
    EXPECT_EQ(*game->report().money, 25000) << "a skipped showcase never pays later";
}

TEST_F(DesktopHostTest, EscapeSkipsTheShowcase) {
    auto game = garage();
    click(*game, "GarageCanvas/Showroom/MoneyBox");
    click(*game, "GarageCanvas/MoneyPanel/Watch");
    // The key is down for one frame and released before the long run. That single press must be
    // used up by the showcase and not reach the quit dialog as well.
    game->engine().input().feedKey(KeyCode::Escape, true);
    game->frame();
    game->engine().input().feedKey(KeyCode::Escape, false);
    game->runSeconds(16.0);
    EXPECT_EQ(*game->report().money, 25000);
    EXPECT_TRUE(shown(*game, "GarageCanvas/MoneyPanel"));
    EXPECT_FALSE(shown(*game, "QuitDialog")) << "the Escape that skips does not also ask to quit";
}

TEST_F(DesktopHostTest, LeavingTheGarageDuringTheShowcaseCountsAsSkipped) {
    auto game = garage();
    click(*game, "GarageCanvas/Showroom/MoneyBox");
    click(*game, "GarageCanvas/MoneyPanel/Watch");
    // Loading the garage again replaces the scene under the running showcase. The request must
    // still be answered as not watched, and the alert has to show in the new scene; 16 seconds
    // outlast the full 15.
    ASSERT_TRUE(game->engine().loadSceneNow("Garage_scene"));
    game->runSeconds(16.0);
    EXPECT_EQ(*game->report().money, 25000);
    EXPECT_EQ(text(*game, "AlertBox/Box/Text"), "To receive rewards, watch the complete vide!");
}

TEST_F(DesktopHostTest, LeavingAsksFirstWhicheverWayItStarts) {
    auto game = garage();
    Engine& e = game->engine();
    // Press and release take a frame each, so that a second use counts as a new press and not as a
    // key still held.
    auto escape = [&] {
        e.input().feedKey(KeyCode::Escape, true);
        game->frame();
        e.input().feedKey(KeyCode::Escape, false);
        game->frame();
    };
    struct Way {
        const char* what;
        std::function<void()> ask;
    };
    // The entries act on the one session above, so each round has to leave it in the garage with
    // no dialog open, or the next way would start from a different state.
    const Way ways[] = {
        {"exit button", [&] { click(*game, "GarageCanvas/Menu/ExitButton"); }},
        {"Escape", escape},
        {"window close", [&] {
             e.requestClose();
             game->frame();
         }},
    };
    for (const Way& w : ways) {
        w.ask();
        ASSERT_TRUE(shown(*game, "QuitDialog")) << w.what;
        // Asking again while it shows keeps the one dialog.
        e.requestClose();
        game->frame();
        // The two canvases are the garage's and the dialog's; a second dialog would make it three.
        EXPECT_EQ(e.findObjectsOfType<Canvas>().size(), 2u) << w.what;
        click(*game, "QuitDialog/Box/Cancel");
        game->frame();
        EXPECT_FALSE(shown(*game, "QuitDialog")) << w.what;
        // Asking to leave does not set the quit request, and neither does Cancel. It is set once
        // Quit is clicked, as the end of this test shows.
        EXPECT_FALSE(e.quitRequested()) << w.what;
    }
    // Escape cancels the dialog too.
    click(*game, "GarageCanvas/Menu/ExitButton");
    escape();
    EXPECT_FALSE(shown(*game, "QuitDialog"));
    EXPECT_FALSE(e.quitRequested());
    click(*game, "GarageCanvas/Menu/ExitButton");
    click(*game, "QuitDialog/Box/Quit");
    EXPECT_TRUE(e.quitRequested());
}

TEST_F(DesktopHostTest, ClosingTheWindowOnTheStartScreenAsksTooAndTheDialogOutlivesTheLoad) {
    // Built by hand because garage() would run past the start scene, and the close request has to
    // come while that scene is still up.
    GameSession game(options);
    game.engine().log().consoleEnabled = false;
    game.start();
    game.frame();
    game.engine().requestClose();
    // Long enough for the garage to replace the start scene while the dialog is open. The dialog
    // must neither hold up that load nor be destroyed by it.
    game.runSeconds(2.5);
    EXPECT_EQ(game.report().scene, "Garage_scene");
    EXPECT_FALSE(game.engine().quitRequested());
    EXPECT_TRUE(shown(game, "QuitDialog"));
}

TEST_F(DesktopHostTest, ThePrivacyPageSaysWhatIsStoredAndThatNothingIsSent) {
    for (const char* lang : {"en", "zh"}) {
        options.lang = lang;
        auto game = garage();
        click(*game, "GarageCanvas/HostButtons/Privacy");
        std::string page = text(*game, "PrivacyPage/Box/Text");
        EXPECT_NE(page.find("prefs.sqlite3"), std::string::npos) << lang;
        // lang is a plain character pointer, so it is turned into a string first; comparing it
        // with == directly would compare addresses and not the letters.
        EXPECT_NE(page.find(std::string(lang) == "en" ? "Nothing is sent" : "不会向任何地方发送"), std::string::npos)
            << lang;
        click(*game, "PrivacyPage/Box/Close");
        game->frame();
        EXPECT_FALSE(shown(*game, "PrivacyPage")) << lang;
        // Escape closes it too, and asks nothing more.
        click(*game, "GarageCanvas/HostButtons/Privacy");
        game->engine().input().feedKey(KeyCode::Escape, true);
        game->frame();
        game->engine().input().feedKey(KeyCode::Escape, false);
        game->frame();
        EXPECT_FALSE(shown(*game, "PrivacyPage")) << lang;
        EXPECT_FALSE(shown(*game, "QuitDialog")) << lang;
        // The session must end before isLoad is cleared and the next one is built. The fixture's
        // constructor clears the flag once per test, which does not cover the second round of this
        // loop.
        game.reset();
        LanguageManager::isLoad = false;
    }
}

TEST_F(DesktopHostTest, ABadChannelFileStopsTheStartNamingTheFileAndField) {
    struct Case {
        // The text written to channel.json, and below it the part of the message that must name
        // the fault: the field in quotes, or what is wrong with the file as a whole.
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {R"({"channelName": "desktop"})", "\"channelName\""},
        {R"({"platform": "Linux"})", "\"platform\""},
        {R"({"ysclBtn": "yes"})", "\"ysclBtn\""},
        {R"({"mail": 3})", "\"mail\""},
        {R"({"showAds": true})", "\"showAds\""},
        {R"(["other"])", "expected a JSON object"},
        {"{", "not valid JSON"},
        {R"({"mail": 1e999})", "not valid JSON"},  // a number too large for a double
    };
    // The rows write into a copy of the game's data, so the real data root keeps its own files.
    // The parent directory is created first because the recursive copy makes just the last
    // directory of its target.
    fs::path root = dir / "data";
    fs::create_directories(dir);
    fs::copy(COUNTERSTEER_DATA_ROOT, root, fs::copy_options::recursive);
    options.dataRoot = root;
    for (const Case& c : cases) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the session reads it. Opening it truncates the file, which clears the row
        // before.
        std::ofstream(root / "channel.json") << c.file;
        try {
            // The error has to come from the constructor; start() is not called here.
            GameSession session(options);
            ADD_FAILURE() << c.file << " was taken";
        } catch (const SessionError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("channel.json"), std::string::npos) << what;
            EXPECT_NE(what.find(c.error), std::string::npos) << what;
            EXPECT_EQ(e.exitCode, 1);
        }
    }
}

TEST_F(DesktopHostTest, EveryMethodOfTheTableIsTakenAndAnUnknownOneIsAnError) {
    auto game = garage();
    // The session owns the host, so this reference is good as long as game lives.
    bridge::DesktopHost& host = *game->desktopHost();
    for (const char* method : {"ADInterstitial", "ADShowNativeNt", "ADShowNative", "showIconNavtive", "ADHideNative",
                               "ADShowMoreExciting", "ADShowTost", "TestADShowNative", "TestADInterstitial",
                               "onReady", "onLogout"}) {
        EXPECT_NO_THROW(host.call(method, "1")) << method;
    }
    EXPECT_EQ(game->engine().system<HostSystem>().pendingMessages(), 0u) << "nothing comes back";
    // The one call here that is answered. The answer is queued and, with no frame stepped in
    // between, still counts as pending on the next line.
    host.call("onChannelInfo", "");
    EXPECT_EQ(game->engine().system<HostSystem>().pendingMessages(), 1u);
    EXPECT_THROW(host.call("ADShowBanner", ""), std::runtime_error);
}

TEST_F(DesktopHostTest, TheTestHostAnswersAScriptAndTheReportListsTheCalls) {
    fs::create_directories(dir);
    fs::path script = dir / "reward.json";
    std::ofstream(script) << R"({"steps": [
        {"wait": 2.2},
        {"click": "GarageCanvas/Showroom/MoneyBox"},
        {"click": "GarageCanvas/MoneyPanel/Watch"},
        {"answer": "callMsg", "info": "watched"},
        {"wait": 0.1}
    ]})";
    options.script = script;
    // Takes the place of the desktop host, so no showcase runs and the reward depends on the
    // script's answer step. Its info is not empty, which makes the callMsg count as watched.
    options.host = "test";
    GameSession game(options);
    game.engine().log().consoleEnabled = false;
    game.start();
    game.runToEnd();
    RunReport r = game.report();
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(*r.money, 27000);
    auto j = nlohmann::json::parse(r.toJson());
    std::vector<std::pair<std::string, std::string>> calls;
    for (const auto& c : j["host_calls"]) calls.emplace_back(c["method"], c["argument"]);
    // The whole run in order, from the start scene on. The Watch click gives TestADShowVideo with
    // GetCash; the alert comes last, since it follows from the scripted answer. A new host call
    // anywhere on this path has to be added at its place.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"onReady", ""},          {"ADShowNative", "102"},   {"ADShowNative", "144"},
        {"onChannelInfo", ""},    {"showIconNavtive", "0_500"}, {"ADShowNative", "101"},
        {"TestADShowVideo", "GetCash"}, {"ADShowNative", "106"},
        {"ADShowAlert", "Congratulations on receiving the 2000 cash reward!"},
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(DesktopHostTest, AnAnswerStepNeedsTheTestHost) {
    fs::create_directories(dir);
    fs::path script = dir / "answer.json";
    std::ofstream(script) << R"({"steps": [{"answer": "callMsg", "info": "x"}]})";
    options.script = script;
    GameSession game(options);
    game.engine().log().consoleEnabled = false;
    game.start();
    // A step that cannot be carried out is put down in the report and does not throw, so the run
    // still reaches its end.
    game.runToEnd();
    // An ASSERT, because the next line reads the first entry.
    ASSERT_EQ(game.report().errors.size(), 1u);
    EXPECT_NE(game.report().errors[0].find("--host test"), std::string::npos);
}

}  // namespace
}  // namespace cs
