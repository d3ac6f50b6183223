#pragma once
// The race screen over every track: the dashboard (readouts, switches, the
// rev counter), the on-screen touch controls, the pause button and panel,
// the controls help and the quit dialog.

namespace cs {

class SpawnPoint;

// Builds the screen in the current engine; the exit button leaves through
// the spawn point.
void buildRaceScreen(SpawnPoint& spawnPoint);

}  // namespace cs
