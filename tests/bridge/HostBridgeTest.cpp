// The wire contract with the host: the calls and their log lines, the
// answers and their parsing, the receiver's life.

#include "BridgeFixture.h"

#include "bridge/ClientIde.h"
#include "bridge/ClientIdeSystem.h"

#include <functional>
#include <optional>

namespace cs::bridge {
namespace {

using cs::testing::BridgeFixture;

// Checks what passes between the game and its host in both directions. ClientIdeSystem::Control
// takes a method name with an optional argument, test flag and callback, stores the callback in
// the receiver, calls the host and logs a line. The host's answer comes back as a named message in
// a later frame, where the receiver takes it in and runs the stored callback. A test therefore
// makes a receiver first, stores a callback through Control and answers after that. The receiver
// in charge is found through the static ClientIdeMessage::Instance.
class HostBridgeTest : public BridgeFixture {};

// Openings of the two log lines: blue for plain and video calls, yellow for channel requests. The
// tests match the text exactly, spaces included.
const std::string kBlue = "<color=#005aff> ============== Cell: ";
const std::string kYellow = "<color=#fbff00> ============== Cell: ";
// Builds the full line to look for. With name ADShowNative and parameter 101 the middle reads
// "Cell: ADShowNative , parame: 101"; without a parameter that place stays empty, but the spaces
// around it remain.
std::string line(const std::string& colour, const std::string& name, const std::string& parameter) {
    return colour + name + " , parame: " + parameter + " ============ </color>";
}

TEST_F(HostBridgeTest, EveryControlFormCallsTheHostAndLogsItsLine) {
    struct Case {
        const char* what;
        std::function<void()> call;
        // What the host must receive. A true test flag puts Test before the name, so ADShowNative
        // becomes TestADShowNative; false leaves the name as it is.
        HostCall expected;
        std::string colour;
        // Whether the call leaves a callback in the receiver's Action or ActionCh. A flag callback
        // is kept for ADShowVideo and dropped for ADShowNative, though the host is called either
        // way.
        bool storesVideo, storesChannel;
    };
    // Neither does anything; the test looks at whether they are stored, and no answer is sent that
    // would run them.
    auto flag = [](bool) {};
    auto channel = [](const ChannelObj&) {};
    const Case cases[] = {
        {"name", [] { ClientIdeSystem::Control("ADShowNative"); }, {"ADShowNative", ""}, kBlue, false, false},
        {"name, parameter", [] { ClientIdeSystem::Control("ADShowNative", "101"); }, {"ADShowNative", "101"}, kBlue,
         false, false},
        {"name, test", [] { ClientIdeSystem::Control("ADShowNative", true); }, {"TestADShowNative", ""}, kBlue, false,
         false},
        {"name, parameter, no test", [] { ClientIdeSystem::Control("ADShowNative", "103", false); },
         {"ADShowNative", "103"}, kBlue, false, false},
        {"name, parameter, test", [] { ClientIdeSystem::Control("ADShowNative", "103", true); },
         {"TestADShowNative", "103"}, kBlue, false, false},
        {"video with a callback", [&] { ClientIdeSystem::Control("ADShowVideo", "GetCash", flag); },
         {"ADShowVideo", "GetCash"}, kBlue, true, false},
        {"test video with a callback",
         [&] { ClientIdeSystem::Control("ADShowVideo", "GetCash", true, flag); },
         {"TestADShowVideo", "GetCash"}, kBlue, true, false},
        {"another name's callback is ignored",
         [&] { ClientIdeSystem::Control("ADShowNative", "101", flag); }, {"ADShowNative", "101"}, kBlue,
         false, false},
        {"channel", [&] { ClientIdeSystem::Control("onChannelInfo", channel); },
         {"onChannelInfo", ""}, kYellow, false, true},
        {"channel with a parameter", [&] { ClientIdeSystem::Control("onChannelInfo", "x", channel); },
         {"onChannelInfo", "x"}, kYellow, false, true},
    };
    ClientIdeMessage& receiver = makeReceiver();
    for (const Case& c : cases) {
        // No answer arrives in this test to use up a stored callback, so it is cleared by hand.
        // Otherwise a row that stores nothing would find the callback of the row before.
        receiver.Action = nullptr;
        receiver.ActionCh = nullptr;
        host->calls.clear();
        // A new capture per row, so that the count below covers this one call and proves the line
        // is written once.
        LogCapture log(engine.log());
        c.call();
        ASSERT_EQ(host->calls.size(), 1u) << c.what;
        EXPECT_EQ(host->calls[0], c.expected) << c.what;
        EXPECT_EQ(log.count(line(c.colour, c.expected.method, c.expected.argument)), 1) << c.what;
        EXPECT_EQ(static_cast<bool>(receiver.Action), c.storesVideo) << c.what;
        EXPECT_EQ(static_cast<bool>(receiver.ActionCh), c.storesChannel) << c.what;
    }
}

TEST_F(HostBridgeTest, AVideoAnswerReachesTheCallbackOnce) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> answers;
        // The values the callback got, in order. A callMsg with text gives true, callFail gives
        // false, and either one uses the callback up; an empty callMsg gives nothing and leaves it
        // waiting.
        std::vector<bool> expected;
    };
    const Case cases[] = {
        {"watched, then a second callMsg", {{"callMsg", "ok"}, {"callMsg", "again"}}, {true}},
        {"empty callMsg waits, then callFail", {{"callMsg", ""}, {"callFail", "closed"}}, {false}},
        {"callFail, then callMsg", {{"callFail", "x"}, {"callMsg", "ok"}}, {false}},
        {"empty callMsg only", {{"callMsg", ""}}, {}},
    };
    makeReceiver();
    for (const Case& c : cases) {
        std::vector<bool> got;
        // Stored anew in each round, because an answered callback is gone from the receiver.
        ClientIdeSystem::Control("ADShowVideo", "GetCash", true, FlagCallback([&](bool w) { got.push_back(w); }));
        LogCapture log(engine.log());
        for (auto& [method, info] : c.answers) answer(method, info);
        EXPECT_EQ(got, c.expected) << c.what;
        // The log is checked for each answer, also for those that ran no callback: an answer is
        // logged even when nothing is waiting for it. The colon after err is the full-width one.
        for (auto& [method, info] : c.answers) {
            if (method == "callMsg") {
                EXPECT_TRUE(log.contains("接收成功")) << c.what;
            } else {
                EXPECT_TRUE(log.contains("err：" + info)) << c.what;
            }
        }
    }
}

TEST_F(HostBridgeTest, WithoutAReceiverOnlyCallsWithACallbackFailAndTheyStopBeforeTheHost) {
    // No receiver has been made here, so there is no place to keep the callback. Control must
    // throw before it calls the host, or the host would be asked for an answer that nobody can
    // take.
    EXPECT_THROW(ClientIdeSystem::Control("ADShowVideo", "GetCash", true, FlagCallback([](bool) {})),
                 std::runtime_error);
    EXPECT_THROW(ClientIdeSystem::Control("onChannelInfo", ChannelCallback([](const ChannelObj&) {})),
                 std::runtime_error);
    EXPECT_TRUE(host->calls.empty());
    // Without a callback nothing has to be stored, so the same situation is no error.
    ClientIdeSystem::Control("ADShowNative", "101");
    EXPECT_EQ(host->calls, (std::vector<HostCall>{{"ADShowNative", "101"}}));
}

TEST_F(HostBridgeTest, AFailingHostCallIsAnErrorOfTheCallerAndTheCallbackStaysStored) {
    makeReceiver();
    // The name with its Test prefix, since the call below passes true as the test flag and the
    // host sees the prefixed name.
    host->failing.insert("TestADShowVideo");
    int calls = 0;
    EXPECT_THROW(ClientIdeSystem::Control("ADShowVideo", "GetCash", true, FlagCallback([&](bool) { ++calls; })),
                 std::runtime_error);
    // The callback was stored before the host was called, so the exception did not take it back. A
    // later answer still runs it, and whatever it refers to must live that long.
    answer("callMsg", "late");
    EXPECT_EQ(calls, 1);
}

TEST_F(HostBridgeTest, NoHostAtAllMeansCallsReturn) {
    // HostSystem owned the test host, so the fixture's host pointer must not be used after this.
    // The call is read from the list that HostSystem keeps itself, which also grows without a
    // host.
    engine.system<HostSystem>().setHost(nullptr);
    EXPECT_NO_THROW(ClientIdeSystem::Control("ADShowNative", "101"));
    EXPECT_EQ(engine.system<HostSystem>().calls().back(), (HostCall{"ADShowNative", "101"}));
}

// The part that the receiver and the answer object have in common, so that one expected value
// serves for both. The rows below fill it by position: five flags in a row would compile in the
// wrong order too.
struct Fields {
    Channel channel;
    std::string mail;
    bool moreGames, ysclBtn, showMail, showAdIcon, showLogout;
    Platform platform;
};

Fields fieldsOf(const ClientIdeMessage& r) {
    return {r.initChannel, r.mail, r.moreGames, r.ysclBtn, r.showMail, r.showAdIcon, r.showLogout, r.platform};
}
Fields fieldsOf(const ChannelObj& c) {
    return {c.initChannel, c.mail, c.moreGames, c.ysclBtn, c.showMail, c.showAdIcon, c.showLogout, c.platform};
}
void expectFields(const Fields& got, const Fields& want, const std::string& what) {
    // Compared one by one, so that a failure names the field; what says which row it belongs to.
    EXPECT_EQ(got.channel, want.channel) << what;
    EXPECT_EQ(got.mail, want.mail) << what;
    EXPECT_EQ(got.moreGames, want.moreGames) << what;
    EXPECT_EQ(got.ysclBtn, want.ysclBtn) << what;
    EXPECT_EQ(got.showMail, want.showMail) << what;
    EXPECT_EQ(got.showAdIcon, want.showAdIcon) << what;
    EXPECT_EQ(got.showLogout, want.showLogout) << what;
    EXPECT_EQ(got.platform, want.platform) << what;
}

TEST_F(HostBridgeTest, ChannelAnswersFromAFreshReceiver) {
    struct Case {
        const char* info;
        Fields expected;
    };
    // An empty info still counts as an answer and gives the defaults. The channel may be given by
    // name or by its number as text: "7" and "oppo" lead to the same value. An unknown key such as
    // extra is ignored.
    const Case cases[] = {
        {"", {Channel::Null, "", false, false, false, false, false, Platform::Null}},  // the defaults
        {R"({"channelName":"huawei"})", {Channel::huawei, "", false, false, false, false, false, Platform::Null}},
        {R"({"channelName":"7"})", {Channel::oppo, "", false, false, false, false, false, Platform::Null}},
        {R"({"channelName":"oppo","mail":"help@example.com","moreGames":true,"ysclBtn":true,"showMail":true,)"
         R"("showAdIcon":true,"showLogout":true,"platform":"Android","extra":1})",
         {Channel::oppo, "help@example.com", true, true, true, true, true, Platform::Android}},
    };
    for (const Case& c : cases) {
        // Cleared so that the new receiver takes charge. With another one registered it would
        // remove itself, and the fields would not start fresh.
        ClientIdeMessage::Instance = nullptr;
        ClientIdeMessage& receiver = makeReceiver();
        // Stays empty until the callback runs, which tells an answer full of defaults from no
        // answer at all.
        std::optional<ChannelObj> got;
        ClientIdeSystem::Control("onChannelInfo", ChannelCallback([&](const ChannelObj& o) { got = o; }));
        answer("callChannel", c.info);
        ASSERT_TRUE(got) << c.info;
        expectFields(fieldsOf(*got), c.expected, c.info);
        expectFields(fieldsOf(receiver), c.expected, c.info);
        EXPECT_FALSE(receiver.ActionCh) << c.info;
        // destroy() is followed by a frame to let the removal happen before the next round makes
        // its receiver.
        receiver.object().destroy();
        frame();
    }
}

TEST_F(HostBridgeTest, ABadKeyStopsTheChannelAnswerThereAndTheCallbackWaits) {
    const std::string old =
        R"({"channelName":"xiaomi","mail":"old@example.com","moreGames":true,"ysclBtn":true,"showMail":true,)"
        R"("showAdIcon":true,"showLogout":true,"platform":"Ios"})";
    const Fields oldFields{Channel::xiaomi, "old@example.com", true, true, true, true, true, Platform::Ios};
    struct Case {
        const char* info;
        Fields expected;  // the keys before the bad one are new, the rest old
    };
    // Keys are taken in a fixed order: channelName, mail, moreGames, ysclBtn, showMail,
    // showAdIcon, showLogout, platform. A missing key sets its default, a bad one stops there.
    // With vivo and ysclBtn "yes", the channel becomes vivo, mail empty and moreGames false, while
    // ysclBtn and the later fields keep the old values. A bad platform comes last, so the fields
    // before it are already back at their defaults.
    const Case cases[] = {
        {R"({"channelName":"Oppo"})", oldFields},       // names are exact
        {R"({"channelName":"18"})", oldFields},         // no such number
        {R"({"channelName":7})", oldFields},            // a number, not a text
        {R"({"channelName":"vivo","mail":5,"moreGames":false})",
         {Channel::vivo, "old@example.com", true, true, true, true, true, Platform::Ios}},
        {R"({"channelName":"vivo","ysclBtn":"yes"})",
         {Channel::vivo, "", false, true, true, true, true, Platform::Ios}},
        {R"({"platform":"Mars"})", {Channel::Null, "", false, false, false, false, false, Platform::Ios}},
        {R"({"platform":null})", {Channel::Null, "", false, false, false, false, false, Platform::Ios}},
        {"not json", oldFields},
        {"[1, 2]", oldFields},
    };
    ClientIdeMessage& receiver = makeReceiver();
    for (const Case& c : cases) {
        receiver.ActionCh = nullptr;  // the last row's callback still waits
        // Puts the known old values into the receiver again, whatever the last row left. No
        // callback is stored yet, which shows that the fields are taken over without one.
        answer("callChannel", old);
        int called = 0;
        ClientIdeSystem::Control("onChannelInfo", ChannelCallback([&](const ChannelObj&) { ++called; }));
        LogCapture log(engine.log());
        answer("callChannel", c.info);
        EXPECT_EQ(called, 0) << c.info;
        // The callback is neither run nor dropped, so a good answer that comes later could still
        // reach it.
        EXPECT_TRUE(receiver.ActionCh) << c.info;
        EXPECT_TRUE(log.contains("callChannel", LogLevel::Error)) << c.info;
        expectFields(fieldsOf(receiver), c.expected, c.info);
    }
}

TEST_F(HostBridgeTest, ASecondChannelRequestReplacesTheFirst) {
    makeReceiver();
    int first = 0, second = 0;
    ClientIdeSystem::Control("onChannelInfo", ChannelCallback([&](const ChannelObj&) { ++first; }));
    ClientIdeSystem::Control("onChannelInfo", ChannelCallback([&](const ChannelObj&) { ++second; }));
    answer("callChannel", R"({"channelName":"vivo"})");
    // Finds no callback any more, so second stays at 1. The replaced callback is not told that it
    // was dropped.
    answer("callChannel", R"({"channelName":"vivo"})");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(HostBridgeTest, OneReceiverIsInChargeForTheWholeRun) {
    LogCapture log(engine.log());
    ClientIdeMessage& first = makeReceiver();
    EXPECT_TRUE(log.contains("赋值自身instance"));
    EXPECT_EQ(host->calls, (std::vector<HostCall>{{"onReady", ""}}));
    // The garage makes its own; it removes itself and the first stays.
    openGarage();
    frame();
    EXPECT_TRUE(log.contains("销毁自身"));
    EXPECT_EQ(ClientIdeMessage::Instance.get(), &first);
    EXPECT_EQ(engine.findObjectsOfType<ClientIdeMessage>(true).size(), 1u);
    // The garage's own receiver must go without announcing itself; a second onReady would show
    // that it had taken charge for a moment.
    EXPECT_EQ(std::count(host->calls.begin(), host->calls.end(), HostCall{"onReady", ""}), 1);
    // A callback stored meanwhile lives on in it.
    int got = 0;
    ClientIdeSystem::Control("ADShowVideo", "GetCash", true, FlagCallback([&](bool) { ++got; }));
    // A further scene change between the request and its answer. The callback survives because the
    // receiver holding it does, not because the scene kept anything.
    ASSERT_TRUE(engine.loadSceneNow(kGarageScene));
    answer("callMsg", "ok");
    EXPECT_EQ(got, 1);
}

}  // namespace
}  // namespace cs::bridge
