#include "vehicle/SpawnPoint.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "store/PlayerValues.h"
#include "vehicle/VHX_Camera.h"

namespace cs {

void SpawnPoint::start() {
    Preferences& prefs = engine().prefs();
    if (!carOverride.empty()) {
        // A run that drives a chosen car writes nothing to the save.
        spawnedCar = engine().instantiate("CARS/" + carOverride, transform().position(), transform().rotation());
        followWithCamera();
        return;
    }
    std::string code;
    if (prefs.getInt("TestDrive", 0) == 43) {
        code = prefs.getString("TestCar", "");
    } else {
        code = PlayerValues::getValue("CURRENTCAR");
    }
    spawnedCar = engine().instantiate("CARS/" + code, transform().position(), transform().rotation());
    followWithCamera();
    prefs.setInt("TestDrive", 0);
}

void SpawnPoint::followWithCamera() {
    // The chase camera gets its car directly, not through SetPlayerCar.
    if (VHX_Camera* cam = camera.get()) cam->playerCar = spawnedCar;
}

void SpawnPoint::ToMenu() { engine().scenes().loadScene("Garage_scene"); }

}  // namespace cs
