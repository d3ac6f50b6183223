/*
 * Brackets a two-second wait and the loading of the garage scene with the host's AdLoad and
 * AdLoadEnd calls.
 */
#include "garage/StartPanel.h"

#include "bridge/AdShow.h"
#include "engine/core/Engine.h"

namespace cs {

void StartPanel::start() {
    bridge::AdShow::AdLoad();
    startCoroutine(StartGame());
}

Coroutine StartPanel::StartGame() {
    co_await WaitForSecondsRealtime{2.0f};
    engine().scenes().loadScene("Garage_scene");
    bridge::AdShow::AdLoadEnd();
}

}  // namespace cs
