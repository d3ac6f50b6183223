#pragma once
// The game's ad moments: each operation tells the host which moment has come
// by one host call with a fixed argument. The host decides what to show.

#include <functional>
#include <string>

namespace cs::bridge {

class AdShow {
public:
    static void AdCom();          // "ADShowNative" "101": a showroom or rims step, a panel opens
    static void AdLoad();         // "102": the start panel starts
    static void AdWin();          // "TestADShowNative" "103" (not called by the game)
    static void AdLost();         // "TestADShowNative" "104" (not called by the game)
    static void AdLevelChoose();  // "105": the track selection opens
    static void AdHome();         // "106": a panel closes
    static void AdOther();        // "107" (not called by the game)
    static void AdInGame();       // "108" (not called by the game)
    static void AdInGamePause();  // "109" (not called by the game)
    static void AdStartToGame();  // "110" (not called by the game)
    static void AdLoadEnd();      // "144": the garage has been asked for
    // The race pauses: "101", then the test interstitial.
    static void AdPause();
    static void AdQuit();    // the host's quit dialog
    static void AdLogout();  // the host's logout
    static void AdYscl();    // the host's privacy-policy page
    static void AdMore();    // the host's page of more games
    // A host message box with `ch` in Chinese, `en` otherwise.
    static void AdAlert(const std::string& ch, const std::string& en);
    // Asks for the channel information; on channel oppo the host's quit
    // dialog follows, on every other channel `action` runs (when given).
    static void AdQuitFrom(std::function<void()> action);
};

}  // namespace cs::bridge
