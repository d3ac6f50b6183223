#pragma once
// The distribution channel information the host reports: which channel the
// build serves, the platform, the customer-service e-mail and which
// host-dependent buttons to show.

#include <cstdint>
#include <optional>
#include <string>

namespace cs::bridge {

enum class Channel : int32_t {
    Null = 0,
    vivo = 1,
    huawei = 2,
    huawei_o = 3,
    huawei_blank = 4,
    test = 5,
    xiaomi = 6,
    oppo = 7,
    vivo_rpk = 8,
    vivo_o_rpk = 9,
    oppo_rpk = 10,
    oppo_o_rpk = 11,
    xiaomi_rpk = 12,
    xiaomi_o_rpk = 13,
    huawei_rpk = 14,
    huawei_o_rpk = 15,
    wx = 16,
    other = 17,
};

enum class Platform : int32_t { Android = 0, Ios = 1, WebGL = 2, Rpk = 3, Ohter = 4, Pc = 5, Null = 6 };

const char* channelName(Channel channel);
const char* platformName(Platform platform);
// A channel by its name exactly as in the enumeration ("oppo", "huawei_o"),
// or by its number as decimal text ("7"); none for anything else.
std::optional<Channel> parseChannel(const std::string& text);
// A platform by its name exactly as in the enumeration ("Android", "Pc").
std::optional<Platform> parsePlatform(const std::string& text);

class ChannelObj {
public:
    ChannelObj(Channel initChannel, Platform platform, std::string mail, bool moreGames, bool ysclBtn, bool showMail,
               bool showAdIcon, bool showLogout);

    Channel initChannel;
    std::string mail;  // empty when none
    bool moreGames;
    bool ysclBtn;
    bool showMail;
    bool showAdIcon;
    bool showLogout;
    Platform platform;

    // For the log: every field by name.
    std::string toString() const;
};

}  // namespace cs::bridge
