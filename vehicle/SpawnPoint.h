#pragma once
// Places the player's car in a track scene: at scene start it creates the
// current car (or the test car) from its driving template "CARS/" + code at
// its own position and rotation.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string>

namespace cs {

class SceneObject;
class VHX_Camera;

class SpawnPoint : public Component {
public:
    void start() override;
    // Handler of the exit button: back to the garage.
    void ToMenu();

    // The scene's chase camera (scene data).
    Ref<VHX_Camera> camera;
    // Set by a headless run (--car) to drive a car without touching the
    // player's progress; empty in a normal game.
    std::string carOverride;
    // The car made at scene start.
    Ref<SceneObject> spawnedCar;

private:
    void followWithCamera();
};

}  // namespace cs
