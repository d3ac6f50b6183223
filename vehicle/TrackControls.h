#pragma once
// The small components every track scene carries: pause and resume, the way
// back to the garage, and the keyboard freeze toggle.

#include "engine/core/Component.h"

namespace cs {

// Pause freezes and mutes the game; resume undoes both.
class PauseButton : public Component {
public:
    void Pause();
    void Resume();
};

// Leaving a paused race: volume and game speed back to normal before the
// garage loads.
class ToMenuAd : public Component {
public:
    void OnMenuExit();
};

// Key B freezes the game and lets it go again.
class GameStoper : public Component {
public:
    bool isStopped = false;
    void start() override;
    void update() override;
};

}  // namespace cs
