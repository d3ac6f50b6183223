/*
 * Turns game moments into host calls, most of them a fixed code sent under one method name. The
 * calls return nothing, so an answer can only come back through a callback, as in AdQuitFrom. No
 * state is kept here.
 */
#include "bridge/AdShow.h"

#include "bridge/ClientIde.h"
#include "bridge/ClientIdeSystem.h"
#include "localisation/Language.h"

namespace cs::bridge {

void AdShow::AdCom() { ClientIdeSystem::Control(ClientIde::Native, "101"); }
void AdShow::AdLoad() { ClientIdeSystem::Control(ClientIde::Native, "102"); }
void AdShow::AdWin() { ClientIdeSystem::Control(ClientIde::Native, "103", true); }
void AdShow::AdLost() { ClientIdeSystem::Control(ClientIde::Native, "104", true); }
void AdShow::AdLevelChoose() { ClientIdeSystem::Control(ClientIde::Native, "105"); }
void AdShow::AdHome() { ClientIdeSystem::Control(ClientIde::Native, "106"); }
void AdShow::AdOther() { ClientIdeSystem::Control(ClientIde::Native, "107"); }
void AdShow::AdInGame() { ClientIdeSystem::Control(ClientIde::Native, "108"); }
void AdShow::AdInGamePause() { ClientIdeSystem::Control(ClientIde::Native, "109"); }
void AdShow::AdStartToGame() { ClientIdeSystem::Control(ClientIde::Native, "110"); }
void AdShow::AdLoadEnd() { ClientIdeSystem::Control(ClientIde::Native, "144"); }

void AdShow::AdPause() {
    // The moment code goes out before the interstitial request.
    AdCom();
    ClientIdeSystem::Control(ClientIde::TestInterstitial, "");
}

void AdShow::AdQuit() { ClientIdeSystem::Control(ClientIde::Quit, ""); }
void AdShow::AdLogout() { ClientIdeSystem::Control(ClientIde::Logout, ""); }
void AdShow::AdYscl() { ClientIdeSystem::Control(ClientIde::Yscl, ""); }
void AdShow::AdMore() { ClientIdeSystem::Control(ClientIde::MoreExciting, ""); }

void AdShow::AdAlert(const std::string& ch, const std::string& en) {
    // Any language other than Chinese gets the `en` text.
    ClientIdeSystem::Control(ClientIde::Alert, LanguageManager::mLanguage == Language::Chinese ? ch : en);
}

void AdShow::AdQuitFrom(std::function<void()> action) {
    // The action is captured by value because the callback may run after this function has
    // returned.
    ClientIdeSystem::Control(ClientIde::ChannelInfo, ChannelCallback([action](const ChannelObj& channel) {
                                 if (channel.initChannel == Channel::oppo) {
                                     // On this channel the action is dropped, even when one was
                                     // given.
                                     AdQuit();
                                     return;
                                 }
                                 // Calling an empty std::function would throw, so a missing action
                                 // is skipped.
                                 if (action) action();
                             }));
}

}  // namespace cs::bridge
