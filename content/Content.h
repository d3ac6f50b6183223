#pragma once
// Registers the game's content with an engine: data assets, car templates and
// scenes, all built from the files under the data root.

#include <filesystem>

namespace cs {

class Engine;

// The game's own data/ folder.
std::filesystem::path defaultDataRoot();

// Throws std::runtime_error naming the file and field when content is bad.
void registerContent(Engine& engine, const std::filesystem::path& dataRoot);

// Scene names.
inline constexpr const char* kStartScene = "Start_scene";
inline constexpr const char* kGarageScene = "Garage_scene";

}  // namespace cs
