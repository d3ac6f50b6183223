#pragma once
// Leaving and logging out: the game never quits by itself; quitting is the
// host's quit dialog, logging out the host's logout.

#include "engine/core/Component.h"

namespace cs::bridge {

// The game's own exit confirmation (the object it sits on). Opening it asks
// for the channel first: on oppo the host's quit dialog comes instead.
class ExitPanel : public Component {
public:
    void ShowPanel();
    void HidePanel();
    void ExitGame();
};

// The logout confirmation (the object it sits on).
class LogoutPanel : public Component {
public:
    void ShowPanel();
    void HidePanel();
    void LogoutGame();
};

// A stand-alone exit button.
class Exit : public Component {
public:
    void ClickExit();
};

}  // namespace cs::bridge
