#pragma once
// The least a start with an existing save must do, written straight on
// SQLite: open the file, set up WAL, check it (quick_check), read every key
// and write a backup with VACUUM INTO (synced). The save benchmark runs it
// in a process of its own as the yardstick for the game's own start.

#include <filesystem>
#include <string>

namespace cs {

// Returns an empty string, or what failed.
std::string bareSaveStart(const std::filesystem::path& prefsFile);

}  // namespace cs
