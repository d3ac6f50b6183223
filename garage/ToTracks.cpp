/*
 * Stores a multiplier of 1 before asking for the chosen scene.
 */
#include "garage/ToTracks.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"

namespace cs {

void ToTracks::runWithNoX() {
    engine().prefs().setInt("MULT", 1);
    engine().scenes().loadScene(currTrack);
}

}  // namespace cs
