#pragma once
// The small components every track scene carries: pause and resume, the way
// back to the garage, and the keyboard freeze toggle.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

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

class SceneObject;

// The race screen's pause: the pause button, Escape and a gamepad's Start or
// B open it and close it again; it also shows the controls help, from the
// pause panel and by itself (without pausing) on the player's first drive.
class PauseMenu : public Component {
public:
    Ref<PauseButton> pause;
    Ref<SceneObject> panel;  // the pause panel
    Ref<SceneObject> help;   // the controls help
    // Seconds the first drive's help stays up unless closed.
    float firstDriveHelpSeconds = 10.0f;

    bool isPaused() const;
    void open();
    void close();
    void toggle();
    // The reset button (and key R): the car back on the course, the game
    // running again.
    void resetCar();
    void showHelp();
    void hideHelp();
    bool helpShowing() const;

    void start() override;
    void update() override;

private:
    float helpTimer_ = -1.0f;  // counting down while the first drive's help shows
};

// Key B freezes the game and lets it go again.
class GameStoper : public Component {
public:
    bool isStopped = false;
    void start() override;
    void update() override;
};

}  // namespace cs
