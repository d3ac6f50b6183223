#include "vehicle/TrackControls.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"

namespace cs {

namespace {

// Volume and speed as a running game has them.
void restoreVolumeAndSpeed(Engine& e) {
    e.platform().masterVolume = static_cast<float>(e.prefs().getInt("Volume", 0)) / 100.0f;
    e.time().timeScale = 1.0f;
}

}  // namespace

void PauseButton::Pause() {
    engine().platform().masterVolume = 0.0f;
    // Not 0: physics and scoring creep on ten thousand times slower.
    engine().time().timeScale = 0.0001f;
}

void PauseButton::Resume() { restoreVolumeAndSpeed(engine()); }

void ToMenuAd::OnMenuExit() { restoreVolumeAndSpeed(engine()); }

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
