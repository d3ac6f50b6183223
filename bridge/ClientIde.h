#pragma once
// The names of the host's methods. Each host method takes one text argument
// and returns nothing; its answers, where it has any, come back to the
// receiver (ClientIdeMessage).

#include <string>

namespace cs::bridge {

struct ClientIde {
    inline static const std::string Interstitial = "ADInterstitial";
    inline static const std::string Video = "ADShowVideo";            // rewarded video
    inline static const std::string NativeNt = "ADShowNativeNt";
    inline static const std::string Native = "ADShowNative";          // ad moments; the argument is the code
    inline static const std::string iconNative = "showIconNavtive";   // native icon advert, "0_500"
    inline static const std::string HideNative = "ADHideNative";
    inline static const std::string Quit = "ADShowQuit";              // the host's quit dialog
    inline static const std::string MoreExciting = "ADShowMoreExciting";
    inline static const std::string Yscl = "YinSiZhengCe";            // privacy-policy page
    inline static const std::string Alert = "ADShowAlert";            // message box with the argument
    inline static const std::string Toast = "ADShowTost";
    inline static const std::string TestNative = "TestADShowNative";
    inline static const std::string TestInterstitial = "TestADInterstitial";
    inline static const std::string TestVideo = "TestADShowVideo";
    inline static const std::string Ready = "onReady";                // the receiver exists
    inline static const std::string ChannelInfo = "onChannelInfo";    // answered by callChannel
    inline static const std::string Logout = "onLogout";
};

// The scene object the host sends its answers to.
inline constexpr const char* kReceiverObjectName = "ClientIdeObject";

}  // namespace cs::bridge
