#include "vehicle/TrackControls.h"

#include "bridge/AdShow.h"
#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "engine/core/SceneObject.h"
#include "vehicle/CarReset.h"

namespace cs {

namespace {

// Volume and speed as a running game has them.
void restoreVolumeAndSpeed(Engine& e) {
    e.platform().masterVolume = static_cast<float>(e.prefs().getInt("Volume", 0)) / 100.0f;
    e.time().timeScale = 1.0f;
}

}  // namespace

void PauseButton::Pause() {
    bridge::AdShow::AdPause();
    engine().platform().masterVolume = 0.0f;
    // Not 0: physics and scoring creep on ten thousand times slower.
    engine().time().timeScale = 0.0001f;
}

void PauseButton::Resume() { restoreVolumeAndSpeed(engine()); }

void ToMenuAd::OnMenuExit() { restoreVolumeAndSpeed(engine()); }

bool PauseMenu::isPaused() const { return panel && panel->activeSelf(); }

void PauseMenu::open() {
    helpTimer_ = -1.0f;
    hideHelp();
    if (pause) pause->Pause();
    if (panel) panel->setActive(true);
}

void PauseMenu::close() {
    hideHelp();
    if (panel) panel->setActive(false);
    if (pause) pause->Resume();
}

void PauseMenu::resetCar() {
    if (isPaused()) close();
    CarReset::resetPlayerCar(engine(), "player");
}

void PauseMenu::toggle() {
    if (isPaused()) {
        close();
    } else {
        open();
    }
}

void PauseMenu::showHelp() {
    if (help) help->setActive(true);
}

void PauseMenu::hideHelp() {
    helpTimer_ = -1.0f;
    if (help) help->setActive(false);
}

bool PauseMenu::helpShowing() const { return help && help->activeSelf(); }

void PauseMenu::start() {
    // The first drive of a save shows the controls for a while.
    Preferences& prefs = engine().prefs();
    if (prefs.getInt("ControlsShown", 0) == 0) {
        prefs.setInt("ControlsShown", 1);
        showHelp();
        helpTimer_ = firstDriveHelpSeconds;
    }
}

void PauseMenu::update() {
    Input& input = engine().input();
    if (helpTimer_ > 0.0f) {
        helpTimer_ -= engine().time().unscaledDeltaTime;
        if (helpTimer_ <= 0.0f) hideHelp();
    }
    if (input.getKeyDown(KeyCode::F1)) {
        if (helpShowing()) {
            hideHelp();
        } else {
            showHelp();
        }
    }
    // R (a gamepad's Back) puts the car back on the course.
    if (input.getKeyDown(KeyCode::R) && !isPaused()) CarReset::resetPlayerCar(engine(), "player");
    if (input.getKeyDown(KeyCode::Escape)) {
        // Escape closes the help first, when it shows over the game or the pause panel.
        if (helpShowing()) {
            hideHelp();
        } else {
            toggle();
        }
    }
}

void GameStoper::start() { isStopped = false; }

void GameStoper::update() {
    if (!engine().input().getKeyDown(KeyCode::B)) return;
    if (!isStopped) {
        engine().time().timeScale = 0.00001f;
        isStopped = true;
    } else {
        engine().time().timeScale = 1.0f;
        isStopped = false;
    }
}

}  // namespace cs
