/*
 * Receives the host's answers, keeps the latest channel information and passes each answer to the
 * callback waiting for it. Messages enter through receiveHostMessage, which picks the handler by
 * name. Action waits for a plain success or failure, ActionCh for channel information, and each is
 * used up by one answer. One receiver is in charge through Instance, and a later one destroys
 * itself and forwards what it is sent.
 */
#include "bridge/ClientIdeMessage.h"

#include "bridge/ClientIde.h"
#include "engine/core/Engine.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace cs::bridge {

Ref<ClientIdeMessage> ClientIdeMessage::Instance;

void ClientIdeMessage::awake() {
    // A second receiver leaves before touching Instance or announcing itself, so the first keeps
    // its data and pending callbacks.
    if (Instance && Instance.get() != this) {
        engine().log().info("销毁自身");
        object().destroy();
        return;
    }
    engine().log().info("赋值自身instance");
    Instance = this;
    object().dontDestroyOnLoad();
    // Defaults are set before onReady goes out, so they cannot overwrite an answer to it.
    initChannel = Channel::Null;
    moreGames = ysclBtn = showMail = showAdIcon = showLogout = false;
    platform = Platform::Null;
    mail.clear();
    ClientIdeSystem::Control(ClientIde::Ready, "");
}

void ClientIdeMessage::callMsg(const std::string& info) {
    engine().log().info("接收成功");
    // An empty message is ignored and leaves the callback waiting; callFail, by contrast, reports
    // failure even for empty text.
    if (info.empty() || !Action) return;
    // Cleared before the call, so that a new request made from the callback stays.
    FlagCallback callback = std::move(Action);
    // A moved-from std::function has no guaranteed state, so it is emptied explicitly for the
    // `!Action` tests to hold.
    Action = nullptr;
    callback(true);
}

void ClientIdeMessage::callFail(const std::string& info) {
    engine().log().info("err：" + info);
    if (!Action) return;
    FlagCallback callback = std::move(Action);
    Action = nullptr;
    callback(false);
}

namespace {

using nlohmann::json;

// Never returns, so the helpers can use the value straight after their type check.
[[noreturn]] void badKey(const std::string& key, const std::string& what) {
    throw std::runtime_error("callChannel: \"" + key + "\" " + what);
}

// The pointer refers into `info` and is valid only as long as that object lives.
const json* member(const json& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? nullptr : &*it;
}

// A missing key gives an empty string, but a key present with JSON null is an error.
std::string textAt(const json& info, const char* key) {
    const json* v = member(info, key);
    if (!v) return "";
    if (!v->is_string()) badKey(key, "is not a JSON string");
    return v->get<std::string>();
}

bool flagAt(const json& info, const char* key) {
    const json* v = member(info, key);
    if (!v) return false;
    // No conversion takes place: 1 or "true" is rejected.
    if (!v->is_boolean()) badKey(key, "is not a JSON boolean");
    return v->get<bool>();
}

}  // namespace

void ClientIdeMessage::callChannel(const std::string& info) {
    if (info.empty()) {
        // An empty answer leaves the stored fields as they are and still completes a waiting
        // request below.
        engine().log().info("使用默认参数");
    } else {
        engine().log().info(" callChannel 接收成功:" + info);
        json parsed = json::parse(info);  // not JSON: an error, nothing changes
        if (!parsed.is_object()) throw std::runtime_error("callChannel: the answer is not a JSON object");
        // Key by key, in this order: a bad one stops here, the earlier fields
        // keep their new values.
        if (const json* v = member(parsed, "channelName")) {
            if (!v->is_string()) badKey("channelName", "is not a JSON string");
            // The number form has to arrive as text: "7" selects oppo, while a bare 7 has already
            // failed the string check.
            auto channel = parseChannel(v->get<std::string>());
            if (!channel) badKey("channelName", "names no channel: " + v->dump());
            initChannel = *channel;
        } else {
            // A missing key resets its field rather than keeping the old value, so
            // {"channelName":"oppo"} also clears the mail, all flags and the platform.
            initChannel = Channel::Null;
        }
        mail = textAt(parsed, "mail");
        moreGames = flagAt(parsed, "moreGames");
        ysclBtn = flagAt(parsed, "ysclBtn");
        showMail = flagAt(parsed, "showMail");
        showAdIcon = flagAt(parsed, "showAdIcon");
        showLogout = flagAt(parsed, "showLogout");
        if (const json* v = member(parsed, "platform")) {
            if (!v->is_string()) badKey("platform", "is not a JSON string");
            auto p = parsePlatform(v->get<std::string>());
            if (!p) badKey("platform", "names no platform: " + v->dump());
            platform = *p;
        } else {
            platform = Platform::Null;
        }
    }
    // Without a waiting request the fields are still updated, for those who read them directly. An
    // exception above never gets here, so the request then stays pending.
    if (!ActionCh) return;
    ChannelObj obj = channel();
    engine().log().info(obj.toString());
    ChannelCallback callback = std::move(ActionCh);
    ActionCh = nullptr;
    callback(obj);
}

ChannelObj ClientIdeMessage::channel() const {
    return ChannelObj(initChannel, platform, mail, moreGames, ysclBtn, showMail, showAdIcon, showLogout);
}

bool ClientIdeMessage::receiveHostMessage(const std::string& method, const std::string& argument) {
    // A second receiver lives until the end of its first frame and has the
    // same name: what reaches it belongs to the one in charge.
    if (ClientIdeMessage* inCharge = Instance.get(); inCharge && inCharge != this) {
        return inCharge->receiveHostMessage(method, argument);
    }
    if (method == "callMsg") {
        callMsg(argument);
    } else if (method == "callFail") {
        callFail(argument);
    } else if (method == "callChannel") {
        callChannel(argument);
    } else {
        // False means the method name is unknown; errors in an answer leave as exceptions instead.
        return false;
    }
    return true;
}

}  // namespace cs::bridge
