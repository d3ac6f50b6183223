#pragma once
// The game as the frame benchmarks start it: its save in a directory of the
// benchmark's own, a scene, an autopilot, and only warnings on the console so
// the benchmark's table stays readable.

#include "app/GameSession.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <filesystem>
#include <string>

namespace cs {

inline LaunchOptions benchSessionOptions(const std::filesystem::path& dir, const std::string& scene,
                                         const std::string& autopilot) {
    LaunchOptions options;
    options.dataDir = dir;
    options.scene = scene;
    options.autopilot = autopilot;
    return options;
}

inline void quietBenchLog(GameSession& game) { game.engine().log().consoleLevel = LogLevel::Warning; }

}  // namespace cs
