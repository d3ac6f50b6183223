// Headless real-time factor: game seconds per wall second of one car driven
// on the test track through the whole game loop (scripts, UI, physics,
// controller), as `countersteer --headless --autopilot donut` runs it.

#include "app/GameSession.h"
#include "engine/core/Engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void BM_TrackRealTimeFactor(benchmark::State& state, const char* autopilot) {
    fs::path dir = fs::temp_directory_path() / ("cs-bench-track-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    cs::LaunchOptions options;
    options.headless = true;
    options.dataDir = dir;
    options.autopilot = autopilot;
    const double simSeconds = 20.0;
    double sim = 0.0, wall = 0.0;
    for (auto _ : state) {
        cs::GameSession game(options);
        game.engine().log().consoleEnabled = false;
        game.start();
        game.runSeconds(2.0);  // engine start
        auto begin = std::chrono::steady_clock::now();
        game.runSeconds(simSeconds);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        sim += simSeconds;
    }
    state.counters["realtime_factor"] = sim / wall;
    state.counters["us_per_frame"] = wall / (sim * 60.0) * 1e6;
    fs::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_TrackRealTimeFactor, donut, "donut")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TrackRealTimeFactor, launch, "launch")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
