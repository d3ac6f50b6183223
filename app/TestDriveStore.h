#pragma once
// The store of a test drive (--car): reads see the player's save, writes
// stay in memory for the rest of the run, so the drive pays no money into
// the save and changes nothing of the player's progress.

#include "engine/prefs/Preferences.h"

#include <memory>

namespace cs {

std::unique_ptr<Preferences> makeTestDriveStore(Preferences& save);

}  // namespace cs
