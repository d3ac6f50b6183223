/*
 * Converts channels and platforms between enumeration values and text, and holds one channel
 * report as a plain value. Both directions use the same two name tables, in which the position of
 * a name is its enumeration value. Parsing reports unknown text as no value, while naming an
 * unknown value gives "?".
 */
#include "bridge/ChannelObj.h"

#include <array>
#include <utility>

namespace cs::bridge {

namespace {

// Order and length must follow the Channel enumeration: entry 7 is "oppo" because Channel::oppo is
// 7. The size also bounds the numbers parseChannel accepts.
constexpr std::array<const char*, 18> kChannelNames{
    "Null",         "vivo",       "huawei",     "huawei_o",   "huawei_blank", "test",
    "xiaomi",       "oppo",       "vivo_rpk",   "vivo_o_rpk", "oppo_rpk",     "oppo_o_rpk",
    "xiaomi_rpk",   "xiaomi_o_rpk", "huawei_rpk", "huawei_o_rpk", "wx",       "other",
};

constexpr std::array<const char*, 7> kPlatformNames{"Android", "Ios", "WebGL", "Rpk", "Ohter", "Pc", "Null"};

}  // namespace

const char* channelName(Channel channel) {
    // A negative value becomes a huge index and so fails the range check as well.
    auto i = static_cast<std::size_t>(channel);
    return i < kChannelNames.size() ? kChannelNames[i] : "?";
}

const char* platformName(Platform platform) {
    auto i = static_cast<std::size_t>(platform);
    return i < kPlatformNames.size() ? kPlatformNames[i] : "?";
}

std::optional<Channel> parseChannel(const std::string& text) {
    for (std::size_t i = 0; i < kChannelNames.size(); ++i) {
        // The match is exact and case-sensitive; "Null" is a valid name and yields Channel::Null,
        // not an empty result.
        if (text == kChannelNames[i]) return static_cast<Channel>(i);
    }
    // The number form: plain decimal digits of a value the enumeration has.
    if (text.empty() || text.size() > 3) return std::nullopt;
    // At most three digits get here, so the value cannot exceed 999 or overflow. "7" and "007"
    // both give oppo, while "18" is past the last entry and gives none.
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value >= static_cast<int>(kChannelNames.size())) return std::nullopt;
    return static_cast<Channel>(value);
}

std::optional<Platform> parsePlatform(const std::string& text) {
    for (std::size_t i = 0; i < kPlatformNames.size(); ++i) {
        if (text == kPlatformNames[i]) return static_cast<Platform>(i);
    }
    // Unlike channels, platforms have no number form: "0" gives none.
    return std::nullopt;
}

ChannelObj::ChannelObj(Channel initChannel_, Platform platform_, std::string mail_, bool moreGames_, bool ysclBtn_,
                       bool showMail_, bool showAdIcon_, bool showLogout_)
    : initChannel(initChannel_),
      mail(std::move(mail_)),
      moreGames(moreGames_),
      ysclBtn(ysclBtn_),
      showMail(showMail_),
      showAdIcon(showAdIcon_),
      showLogout(showLogout_),
      platform(platform_) {}

std::string ChannelObj::toString() const {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    // The mail text is inserted unescaped, so the result is for reading, not for parsing.
    return std::string("ChannelObj{initChannel: ") + channelName(initChannel) + ", mail: \"" + mail +
           "\", moreGames: " + flag(moreGames) + ", ysclBtn: " + flag(ysclBtn) + ", showMail: " + flag(showMail) +
           ", showAdIcon: " + flag(showAdIcon) + ", showLogout: " + flag(showLogout) +
           ", platform: " + platformName(platform) + "}";
}

}  // namespace cs::bridge
