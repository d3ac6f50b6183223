#pragma once
// Track scenes from data/tracks/<scene>.json: surfaces, blocks of ground,
// slopes and walls (box colliders with a named surface; small blocks are
// cones), wall-tap trigger zones, floodlight masts ("lights") and the spawn
// point.

#include <filesystem>
#include <string>

namespace cs {

class Engine;

// Reads and checks a track file and registers its scene under the file's
// "scene" name; throws std::runtime_error naming the file and field.
std::string registerTrack(Engine& engine, const std::filesystem::path& file);

}  // namespace cs
