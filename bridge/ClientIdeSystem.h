#pragma once
// The game's calls to the host. Every call is logged and ends in ClientCell;
// the Control forms only choose the name, the argument and the callback.

#include "bridge/ChannelObj.h"

#include <concepts>
#include <functional>
#include <string>

namespace cs::bridge {

using FlagCallback = std::function<void(bool)>;
using ChannelCallback = std::function<void(const ChannelObj&)>;

class ClientIdeSystem {
public:
    // `test` is a bool exactly: a text or a callback never stands in for it.
    static void Control(const std::string& name);
    static void Control(const std::string& name, const std::string& parameter);
    template <std::same_as<bool> B>
    static void Control(const std::string& name, B test) {
        IS_HOST_CLIENT(testName(name, test), "", nullptr);
    }
    template <std::same_as<bool> B>
    static void Control(const std::string& name, const std::string& parameter, B test) {
        IS_HOST_CLIENT(testName(name, test), parameter, nullptr);
    }
    static void Control(const std::string& name, const std::string& parameter, FlagCallback callback);
    template <std::same_as<bool> B>
    static void Control(const std::string& name, const std::string& parameter, B test, FlagCallback callback) {
        IS_HOST_CLIENT(testName(name, test), parameter, std::move(callback));
    }
    static void Control(const std::string& name, ChannelCallback callback);
    static void Control(const std::string& name, const std::string& parameter, ChannelCallback callback);

    // Logs the call; a rewarded-video call stores its callback (possibly none)
    // in the receiver first, which fails when there is no receiver.
    static void IS_HOST_CLIENT(const std::string& name, const std::string& parameter, FlagCallback callback);
    // Logs the call and stores the channel callback in the receiver first.
    static void IS_HOST_CLIENT_CHANNEL(const std::string& name, const std::string& parameter,
                                       ChannelCallback callback);
    // Calls the host method `name` with `parameter` through the engine's host.
    // Returns normally when no host is present; a failing host call throws.
    static void ClientCell(const std::string& name, const std::string& parameter);

private:
    static std::string testName(const std::string& name, bool test) { return test ? "Test" + name : name; }
};

}  // namespace cs::bridge
