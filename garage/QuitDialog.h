#pragma once
// The way out of the game. The game never quits by itself: Escape in the
// garage (with no panel open), the garage's exit button and the window's close
// button all come to requestExit, which hands quitting to the host's quit
// dialog (on the desktop the game's own Quit / Cancel dialog). Put the
// component on an object that stays active.

#include "engine/core/Component.h"

namespace cs {

class QuitDialog : public Component {
public:
    // The exit flow's one entry point.
    void requestExit();

    void awake() override;
    void onDestroy() override;

private:
    int closeListener_ = 0;
};

}  // namespace cs
