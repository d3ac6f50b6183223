#include "vehicle/SpawnPoint.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "store/PlayerValues.h"

namespace cs {

void SpawnPoint::start() {
    Preferences& prefs = engine().prefs();
    if (!carOverride.empty()) {
        // A run that drives a chosen car writes nothing to the save.
        spawnedCar = engine().instantiate("CARS/" + carOverride, transform().position(), transform().rotation());
        return;
    }
    std::string code;
    if (prefs.getInt("TestDrive", 0) == 43) {
        code = prefs.getString("TestCar", "");
    } else {
        code = PlayerValues::getValue("CURRENTCAR");
    }
    spawnedCar = engine().instantiate("CARS/" + code, transform().position(), transform().rotation());
    prefs.setInt("TestDrive", 0);
}

void SpawnPoint::ToMenu() { engine().scenes().loadScene("Garage_scene"); }

}  // namespace cs
