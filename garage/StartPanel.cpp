#include "garage/StartPanel.h"

#include "engine/core/Engine.h"

namespace cs {

void StartPanel::start() { startCoroutine(StartGame()); }

Coroutine StartPanel::StartGame() {
    co_await WaitForSecondsRealtime{2.0f};
    engine().scenes().loadScene("Garage_scene");
}

}  // namespace cs
