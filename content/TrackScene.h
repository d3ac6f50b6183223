#pragma once
// Track scenes from data/tracks/<scene>.json (read and checked by
// TrackFile): terrain, roads with kerbs, lines and shoulders, barriers with
// their wall-tap zones, water, prop kits, blocks, floodlights, banners, the
// sky of the time of day, the spawn point with its chase and trackside
// cameras, and the race screen.

#include "content/TrackFile.h"

#include <filesystem>
#include <string>

namespace cs {

class Engine;

// Builds the track into the current engine's scene being loaded.
void buildTrackScene(const TrackData& track);

// Reads and checks a track file and registers its scene under the file's
// "scene" name, and its card picture; throws std::runtime_error naming the
// file and field.
std::string registerTrack(Engine& engine, const std::filesystem::path& file);

}  // namespace cs
