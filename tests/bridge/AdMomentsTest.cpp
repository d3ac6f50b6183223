// The ad moments: the table of AdShow, the handlers that report them, the
// money panel's reward, the channel-dependent buttons and the exit flow.

#include "BridgeFixture.h"

#include "bridge/AdShow.h"
#include "bridge/AdShowView.h"
#include "bridge/ExitPanel.h"
#include "bridge/MoneyPanel.h"
#include "engine/ui/Button.h"
#include "garage/Panels.h"
#include "garage/Visuals.h"
#include "vehicle/TrackControls.h"

#include <functional>

namespace cs::bridge {
namespace {

using cs::testing::BridgeFixture;
using Calls = std::vector<HostCall>;

// Adds to the bridge fixture a garage with an empty call record and lookups by scene path, so the
// tests can compare the host's calls exactly.
class AdMomentsTest : public BridgeFixture {
protected:
    // The garage, with what its start-up asked the host for forgotten.
    void openQuietGarage() {
        openGarage();
        // The frame lets the garage's start-up finish before the record is cleared; otherwise its
        // own calls would show up in the first comparison of a test.
        frame();
        host->calls.clear();
    }
    SceneObject& at(const std::string& path) {
        // Inactive objects are found too, since many tests look at hidden panels. A wrong path
        // throws with its name instead of leading to a null dereference.
        SceneObject* o = engine.findObject(path, true);
        if (!o) throw std::runtime_error("nothing at " + path);
        return *o;
    }
    // An object whose own flag is on still counts as hidden when a parent is inactive.
    bool visible(const std::string& path) { return at(path).activeInHierarchy(); }
};

TEST_F(AdMomentsTest, EachAdShowOperationMakesItsOneCall) {
    struct Case {
        const char* what;
        std::function<void()> op;
        Calls expected;
    };
    // AdPause is the one row with two calls, and their order is part of the expectation. AdWin and
    // AdLost go through TestADShowNative, unlike the other numbered moments.
    const Case cases[] = {
        {"AdCom", AdShow::AdCom, {{"ADShowNative", "101"}}},
        {"AdLoad", AdShow::AdLoad, {{"ADShowNative", "102"}}},
        {"AdWin", AdShow::AdWin, {{"TestADShowNative", "103"}}},
        {"AdLost", AdShow::AdLost, {{"TestADShowNative", "104"}}},
        {"AdLevelChoose", AdShow::AdLevelChoose, {{"ADShowNative", "105"}}},
        {"AdHome", AdShow::AdHome, {{"ADShowNative", "106"}}},
        {"AdOther", AdShow::AdOther, {{"ADShowNative", "107"}}},
        {"AdInGame", AdShow::AdInGame, {{"ADShowNative", "108"}}},
        {"AdInGamePause", AdShow::AdInGamePause, {{"ADShowNative", "109"}}},
        {"AdStartToGame", AdShow::AdStartToGame, {{"ADShowNative", "110"}}},
        {"AdLoadEnd", AdShow::AdLoadEnd, {{"ADShowNative", "144"}}},
        {"AdPause", AdShow::AdPause, {{"ADShowNative", "101"}, {"TestADInterstitial", ""}}},
        {"AdQuit", AdShow::AdQuit, {{"ADShowQuit", ""}}},
        {"AdLogout", AdShow::AdLogout, {{"onLogout", ""}}},
        {"AdYscl", AdShow::AdYscl, {{"YinSiZhengCe", ""}}},
        {"AdMore", AdShow::AdMore, {{"ADShowMoreExciting", ""}}},
        {"AdAlert in English", [] { AdShow::AdAlert("中文", "English"); }, {{"ADShowAlert", "English"}}},
        {"AdAlert in Chinese",
         [] {
             LanguageManager::mLanguage = Language::Chinese;
             AdShow::AdAlert("中文", "English");
             // The language is a static shared by all code, so the row puts it back after its
             // call.
             LanguageManager::mLanguage = Language::English;
         },
         {{"ADShowAlert", "中文"}}},
    };
    for (const Case& c : cases) {
        host->calls.clear();
        c.op();
        // Whole lists are compared, so an extra call fails the row just as a missing or wrong one
        // does.
        EXPECT_EQ(host->calls, c.expected) << c.what;
    }
}

TEST_F(AdMomentsTest, GarageHandlersReportTheirMomentsFirst) {
    openQuietGarage();
    struct Step {
        const char* click;
        std::vector<std::string> moments;
    };
    // The steps run in one garage and build on each other: the race button reports 106 only
    // because the step before it left the upgrades open. Moving or removing a row changes what
    // later rows report.
    const Step steps[] = {
        {"GarageCanvas/Showroom/Next", {"101"}},
        {"GarageCanvas/Showroom/Previous", {"101"}},
        {"GarageCanvas/Showroom/Previous", {"101"}},  // at the first car: still reported
        {"GarageCanvas/Menu/UpgradesButton", {"101"}},
        {"GarageCanvas/Menu/RaceButton", {"106", "105"}},  // the upgrades close, the track choice opens
        {"GarageCanvas/Race/Close", {"106"}},
        {"GarageCanvas/Menu/OptionsButton", {"101"}},
        {"GarageCanvas/Options/Close", {"106"}},
        {"GarageCanvas/Showroom/MoneyBox", {"101"}},
        {"GarageCanvas/MoneyPanel/Close", {"106"}},
        {"GarageCanvas/Menu/PaintButton", {"101"}},
        {"GarageCanvas/Paint/NextRims", {"101"}},
        {"GarageCanvas/Paint/PreviousRims", {"101"}},
        {"GarageCanvas/Paint/PreviousRims", {"101"}},  // at the first rims: still reported
    };
    for (const Step& s : steps) {
        host->calls.clear();
        click(s.click);
        EXPECT_EQ(moments(), s.moments) << s.click;
    }
    // The main menu reports nothing.
    host->calls.clear();
    // The menu is hidden and shown directly, not through a button, so no other panel's moments mix
    // into the record.
    MainPanel& menu = *at("GarageCanvas/Menu").getComponent<MainPanel>();
    menu.HidePanel();
    menu.ShowPanel();
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(AdMomentsTest, NextOnTheLastCarStillReportsAndChangesNothing) {
    openQuietGarage();
    const int last = static_cast<int>(cars().carNames.size()) - 1;
    while (cars().indexOfCar() < last) click("GarageCanvas/Showroom/Next");
    // The object itself is remembered as well as the index, so replacing the car by a new copy of
    // the same model would also fail the test.
    SceneObject* shown = cars().currentCar.get();
    host->calls.clear();
    click("GarageCanvas/Showroom/Next");
    EXPECT_EQ(moments(), (std::vector<std::string>{"101"}));
    EXPECT_EQ(cars().indexOfCar(), last);
    EXPECT_EQ(cars().currentCar.get(), shown);
}

TEST_F(AdMomentsTest, NextOnTheLastRimsStillReportsAndChangesNothing) {
    openQuietGarage();
    click("GarageCanvas/Menu/PaintButton");
    // The rims index runs from 0 to countOfRims - 1; the loop clicks up to that last value, so the
    // click after it is the one that has nowhere to go.
    Visuals& visuals = *engine.findObjectOfType<Visuals>(true);
    while (visuals.selectedRims < visuals.countOfRims - 1) click("GarageCanvas/Paint/NextRims");
    host->calls.clear();
    click("GarageCanvas/Paint/NextRims");
    EXPECT_EQ(moments(), (std::vector<std::string>{"101"}));
    EXPECT_EQ(visuals.selectedRims, visuals.countOfRims - 1);
}

TEST_F(AdMomentsTest, AFailingMomentEndsTheHandlerBeforeTheCarChanges) {
    openQuietGarage();
    // With the host failing on this method, the click's handler must stop at its report, which
    // comes before the car index moves; the index therefore stays at 0.
    host->failing.insert("ADShowNative");
    click("GarageCanvas/Showroom/Next");
    EXPECT_EQ(cars().indexOfCar(), 0);
}

TEST_F(AdMomentsTest, TheStartPanelReportsLoadingThenTheGarageAskedFor) {
    // The receiver and the cleared record come before the scene load, so the list below starts
    // with the start panel's own first moment.
    makeReceiver();
    host->calls.clear();
    ASSERT_TRUE(engine.loadSceneNow(kStartScene));
    frame();
    // Only 102 may have been sent after one frame. The loop that follows waits for the second
    // moment but gives up at 5 seconds of unscaled time, so a missing 144 fails the comparison
    // instead of hanging the run.
    EXPECT_EQ(moments(), (std::vector<std::string>{"102"}));
    while (moments().size() < 2 && engine.time().unscaledTime < 5.0) frame();
    EXPECT_EQ(moments(), (std::vector<std::string>{"102", "144"}));
    // 144 comes once the garage has been asked for: it loads at the end of that frame.
    EXPECT_EQ(engine.scenes().activeSceneName(), kGarageScene);
}

// Records the game speed and volume at each call.
class StateHost : public TestHost {
public:
    using TestHost::TestHost;
    // The base class records the call first, so states[i] describes the moment of calls[i]. The
    // speed and volume are read while the caller is still inside the call, which shows what had or
    // had not changed by then.
    void call(const std::string& method, const std::string& argument) override {
        TestHost::call(method, argument);
        Engine& e = Engine::current();
        states.push_back({e.time().timeScale, e.platform().masterVolume});
    }
    // Time scale first, master volume second.
    std::vector<std::pair<float, float>> states;
};

TEST_F(AdMomentsTest, PauseSendsItsMomentsBeforeItMutesAndSlows) {
    auto h = std::make_unique<StateHost>(engine);
    // The reference is taken before ownership moves to the host system; h is null after the move,
    // and the record is still needed below.
    StateHost& state = *h;
    engine.system<HostSystem>().setHost(std::move(h));
    // An uncommon volume makes it visible whether the pause had already touched it when a call was
    // made.
    engine.platform().masterVolume = 0.8f;
    PauseButton& pause = engine.createObject("TrackControls").addComponent<PauseButton>();
    pause.Pause();
    EXPECT_EQ(state.calls, (Calls{{"ADShowNative", "101"}, {"TestADInterstitial", ""}}));
    ASSERT_EQ(state.states.size(), 2u);
    // Both calls must see full speed and the 0.8 set above, so the slowing and muting can only
    // have come after them.
    for (auto [scale, volume] : state.states) {
        EXPECT_FLOAT_EQ(scale, 1.0f);
        EXPECT_FLOAT_EQ(volume, 0.8f);
    }
    // The pause slows time to a ten-thousandth rather than to zero.
    EXPECT_FLOAT_EQ(engine.time().timeScale, 0.0001f);
    EXPECT_FLOAT_EQ(engine.platform().masterVolume, 0.0f);
}

// Each row sets the money to 500, so a reward of 2000 must give 2500, and an unwatched video must
// leave 500. The two answers are tried in both languages because the alert text depends on the
// language.
TEST_F(AdMomentsTest, AWatchedVideoPays2000AndClosesThePanelANotWatchedOneChangesNothing) {
    struct Case {
        Language language;
        const char* answer;
        const char* info;
        int32_t money;
        bool panelOpen;
        const char* alert;
    };
    const Case cases[] = {
        {Language::English, "callMsg", "ok", 2500, false, "Congratulations on receiving the 2000 cash reward!"},
        {Language::Chinese, "callMsg", "ok", 2500, false, "恭喜获得2000钞票奖励!"},
        {Language::English, "callFail", "closed", 500, true, "To receive rewards, watch the complete vide!"},
        {Language::Chinese, "callFail", "closed", 500, true, "观看完整视频才能获得奖励!"},
    };
    openQuietGarage();
    for (const Case& c : cases) {
        std::string what = std::string(c.answer) + (c.language == Language::Chinese ? " zh" : " en");
        LanguageManager::mLanguage = c.language;
        // Set again for each row, because the row before may have been paid.
        PlayerValues::setValue("PLAYERMONEY", "500");
        click("GarageCanvas/Showroom/MoneyBox");
        // The showroom gives way to the money panel while that is open, and comes back when a
        // reward closes it.
        EXPECT_FALSE(visible("GarageCanvas/Showroom")) << what;
        host->calls.clear();
        click("GarageCanvas/MoneyPanel/Watch");
        EXPECT_EQ(host->calls, (Calls{{"TestADShowVideo", "GetCash"}})) << what;
        host->calls.clear();
        // Clicking Watch only sends the request; the money, the panel and the alert are settled by
        // this answer.
        answer(c.answer, c.info);
        EXPECT_EQ(PlayerValues::playerMoney(), c.money) << what;
        EXPECT_EQ(visible("GarageCanvas/MoneyPanel"), c.panelOpen) << what;
        Calls expected;
        // Closing the panel reports 106 before the alert is shown, so this entry has to stand
        // first.
        if (!c.panelOpen) expected.push_back({"ADShowNative", "106"});
        expected.push_back({"ADShowAlert", c.alert});
        EXPECT_EQ(host->calls, expected) << what;
        if (!c.panelOpen) {
            EXPECT_TRUE(visible("GarageCanvas/Showroom")) << what;
            // The cash label must show the new sum as well as the store holding it.
            EXPECT_EQ(text(cars().cash), std::to_string(c.money)) << what;
        } else {
            // Without a reward the panel stays open, so it is closed here to let the next row
            // start from the showroom.
            click("GarageCanvas/MoneyPanel/Close");
        }
    }
}

TEST_F(AdMomentsTest, AWatchedVideoPaysEvenWhenThePanelHasGone) {
    openQuietGarage();
    PlayerValues::setValue("PLAYERMONEY", "500");
    click("GarageCanvas/Showroom/MoneyBox");
    click("GarageCanvas/MoneyPanel/Watch");
    // Loading the garage again between request and answer removes the panel that asked, so the
    // payment must not depend on it.
    ASSERT_TRUE(engine.loadSceneNow(kGarageScene));
    answer("callMsg", "ok");
    EXPECT_EQ(PlayerValues::playerMoney(), 2500);
}

TEST_F(AdMomentsTest, ChannelButtonsFollowTheAnswer) {
    struct Case {
        Language language;
        const char* info;
        bool privacy, more, logout, email;
        const char* emailText;
    };
    // A field absent from the answer counts as false: the second row names only the mail, and the
    // privacy button, which the scene starts with shown, has to disappear.
    const Case cases[] = {
        {Language::English, R"({"ysclBtn":true,"moreGames":true,"showLogout":true,"showMail":true,"mail":"a@b.c"})",
         true, true, true, true, "Email:a@b.c"},
        {Language::Chinese, R"({"showMail":true,"mail":"a@b.c"})", false, false, false, true, "客服邮箱:a@b.c"},
        // showMail false hides the line, whatever the mail.
        {Language::English, R"({"ysclBtn":true,"showMail":false,"mail":"a@b.c"})", true, false, false, false,
         "Email:a@b.c"},
    };
    for (const Case& c : cases) {
        LanguageManager::mLanguage = c.language;
        openGarage();
        // Entering the garage ends with this request, so it is checked before the answer can lead
        // to further calls.
        EXPECT_EQ(host->calls.back(), (HostCall{"showIconNavtive", "0_500"})) << c.info;
        answer("callChannel", c.info);
        EXPECT_EQ(visible("GarageCanvas/HostButtons/Privacy"), c.privacy) << c.info;
        EXPECT_EQ(visible("GarageCanvas/HostButtons/MoreGames"), c.more) << c.info;
        EXPECT_EQ(visible("GarageCanvas/HostButtons/Logout"), c.logout) << c.info;
        EXPECT_EQ(visible("GarageCanvas/HostButtons/Email"), c.email) << c.info;
        // The lookup also finds hidden objects, so the third row can check that the address was
        // written although its line is not shown.
        EXPECT_EQ(at("GarageCanvas/HostButtons/Email").getComponent<TextLabel>()->text(), c.emailText) << c.info;
    }
}

TEST_F(AdMomentsTest, AChannelAnswerAfterTheGarageHasGoneIsKeptWithoutAnError) {
    // The receiver is created before the scenes change and is read again after the garage has
    // gone, so the channel's values must be kept there and not in the garage's buttons.
    ClientIdeMessage& receiver = makeReceiver();
    openGarage();
    ASSERT_TRUE(engine.loadSceneNow("DriftTrack"));
    frame();
    // Capturing starts after the scene change, so only messages caused by the late answer can fail
    // the check.
    LogCapture log(engine.log());
    answer("callChannel", R"({"showMail":true,"mail":"a@b.c"})");
    EXPECT_FALSE(log.contains("failed", LogLevel::Warning)) << ::testing::PrintToString(log.texts());
    EXPECT_TRUE(receiver.showMail);
    EXPECT_EQ(receiver.mail, "a@b.c");
}

TEST_F(AdMomentsTest, UntilTheChannelAnswersTheButtonsKeepTheirSceneState) {
    openQuietGarage();
    for (int i = 0; i < 10; ++i) frame();
    // Privacy starts shown, while the games and mail buttons start hidden; ten frames without an
    // answer must not alter that.
    EXPECT_TRUE(visible("GarageCanvas/HostButtons/Privacy"));
    EXPECT_FALSE(visible("GarageCanvas/HostButtons/MoreGames"));
    EXPECT_FALSE(visible("GarageCanvas/HostButtons/Email"));
}

TEST_F(AdMomentsTest, TheAdvertIconReadsTheChannelOnceAtItsStart) {
    openGarage();
    answer("callChannel", R"({"showAdIcon":true})");
    EXPECT_FALSE(visible("GarageCanvas/AdIcon")) << "created before the answer: stays hidden";
    // The second garage creates a new icon, which starts with the earlier answer already known; no
    // second answer is given.
    ASSERT_TRUE(engine.loadSceneNow(kGarageScene));
    frame();
    EXPECT_TRUE(visible("GarageCanvas/AdIcon"));
}

// Each row opens a garage, acts, answers the channel request if it has an answer, and then
// compares all calls and whether the exit panel is showing.
TEST_F(AdMomentsTest, ExitAndLogoutGoThroughTheHost) {
    struct Case {
        const char* what;
        const char* channel;  // the answer to the exit flow's request; none: no answer
        std::function<void()> act;
        Calls expected;
        bool exitPanelShown;
    };
    // ShowPanel only asks for the channel; whether the host's dialog or the panel follows is
    // decided by the answer, which is why the row without one ends with nothing open.
    auto openExitPanel = [this] { at("GarageCanvas/ExitPanel").getComponent<ExitPanel>()->ShowPanel(); };
    const Case cases[] = {
        {"oppo: the host's quit dialog, never the panel", R"({"channelName":"oppo"})", openExitPanel,
         {{"onChannelInfo", ""}, {"ADShowQuit", ""}}, false},
        {"vivo: 101 and the panel", R"({"channelName":"vivo"})", openExitPanel,
         {{"onChannelInfo", ""}, {"ADShowNative", "101"}}, true},
        {"no answer: nothing opens", nullptr, openExitPanel, {{"onChannelInfo", ""}}, false},
        {"the exit button", nullptr, [this] { click("GarageCanvas/Menu/ExitButton"); }, {{"ADShowQuit", ""}}, false},
        {"Escape with no panel open", nullptr,
         [this] {
             // The press lasts one frame and the release gets another, so the key is not still
             // held when the next row begins.
             engine.input().feedKey(KeyCode::Escape, true);
             frame();
             engine.input().feedKey(KeyCode::Escape, false);
             frame();
         },
         {{"ADShowQuit", ""}}, false},
        {"the window's close button", nullptr, [this] { engine.requestClose(); }, {{"ADShowQuit", ""}}, false},
        {"the exit panel's confirm", nullptr,
         [this] {
             // Activating the object directly skips ShowPanel and its channel request, so only the
             // button's own call is recorded. Confirm asks the host to quit and leaves the panel
             // showing.
             at("GarageCanvas/ExitPanel").setActive(true);
             click("GarageCanvas/ExitPanel/Confirm");
         },
         {{"ADShowQuit", ""}}, true},
        {"the exit panel's cancel", nullptr,
         [this] {
             // Cancel, unlike confirm, hides the panel and reports 106.
             at("GarageCanvas/ExitPanel").setActive(true);
             click("GarageCanvas/ExitPanel/Cancel");
         },
         {{"ADShowNative", "106"}}, false},
        {"the logout panel: open, confirm, cancel", nullptr,
         [this] {
             // No channel answer is given in this row, so the button is switched on by hand.
             at("GarageCanvas/HostButtons/Logout").setActive(true);
             click("GarageCanvas/HostButtons/Logout");
             click("GarageCanvas/LogoutPanel/Confirm");
             click("GarageCanvas/LogoutPanel/Cancel");
         },
         {{"ADShowNative", "101"}, {"onLogout", ""}, {"ADShowNative", "106"}}, false},
    };
    for (const Case& c : cases) {
        openQuietGarage();
        c.act();
        // The answer comes after the action, because the exit flow has to have asked before a
        // reply means anything to it.
        if (c.channel) answer("callChannel", c.channel);
        EXPECT_EQ(host->calls, c.expected) << c.what;
        EXPECT_EQ(visible("GarageCanvas/ExitPanel"), c.exitPanelShown) << c.what;
    }
}

}  // namespace
}  // namespace cs::bridge
