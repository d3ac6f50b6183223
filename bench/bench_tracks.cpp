// Every track beside the drift track, drawn at 1366 × 768: the time of one
// frame (the session's update, the render, the swap and a wait for the GPU)
// with the donut autopilot from the spawn at each quality level, with the
// triangles and draw calls of the frame; and the time to load each track
// from the garage (reading nothing: the files are read at start-up; the
// scene's build and its first frame drawn).
//
//   xvfb-run -a -s "-screen 0 1366x768x24" ./build/release/bench/bench_tracks
//
// The drift track runs first and each result prints its frame time as a
// share of the drift track's at the same quality ("vs_drift"), measured in
// the same run, so load on the machine falls on both alike.

#include "app/GameSession.h"
#include "app/WindowLoop.h"
#include "bench/support/BenchTempDir.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1366, kHeight = 768;
constexpr float kStep = cs::GameSession::kFrameStep;
constexpr int kWarmUpFrames = 90;   // the engine started, the donut under way
constexpr int kTimedFrames = 120;
constexpr int kLoads = 5;

const char* const kQualityNames[] = {"high", "medium", "low"};
const char* const kTracks[] = {"DriftTrack", "Waterfront", "Docks_containers", "Mountains", "Vladi",
                               "Green_Track", "Green_Track2", "City", "Duster", "Ebisu"};

// The drift track's median frame per quality level, for the ratios.
std::map<int, double> driftMedian;

using TempDir = cs::BenchTempDir;

double msSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

void BM_TrackFrame(benchmark::State& state, const char* scene) {
    const int level = static_cast<int>(state.range(0));
    TempDir dir("frame");
    cs::LaunchOptions options;
    options.dataDir = dir.path;
    options.scene = scene;
    options.autopilot = "donut";
    cs::GameSession game(options);
    game.engine().log().consoleLevel = cs::LogLevel::Warning;
    cs::Engine& engine = game.engine();
    engine.platform().setQualityLevel(level);
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        state.SkipWithError(("no GL, nothing is drawn: " + frames.error()).c_str());
        return;
    }
    game.start();
    for (int i = 0; i < kWarmUpFrames; ++i) frames.frame(kStep);
    cs::Renderer& renderer = engine.system<cs::Renderer>();
    if (engine.scenes().activeSceneName() != scene || !renderer.stats().drewScene) {
        state.SkipWithError(("the scene drawn is not " + std::string(scene)).c_str());
        return;
    }
    std::vector<double> ms;
    double draws = 0, tris = 0;
    for (auto _ : state) {
        auto begin = Clock::now();
        frames.frame(kStep);
        ms.push_back(msSince(begin));
        draws += renderer.stats().drawCalls + renderer.stats().shadowDrawCalls;
        tris += static_cast<double>(renderer.stats().triangles);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    if (std::string(scene) == "DriftTrack") driftMedian[level] = median;
    state.counters["p50_ms"] = median;
    state.counters["p95_ms"] = ms[static_cast<std::size_t>(0.95 * static_cast<double>(ms.size() - 1))];
    state.counters["draws"] = draws / static_cast<double>(ms.size());
    state.counters["tris"] = tris / static_cast<double>(ms.size());
    if (driftMedian.count(level)) state.counters["vs_drift"] = median / driftMedian[level];
    state.SetLabel(std::string(kQualityNames[level]) + ", " + frames.where() + ", " + frames.rendererName());
}

// From the garage, the track's scene loaded and its first frame drawn.
void BM_TrackLoad(benchmark::State& state, const char* scene) {
    TempDir dir("load");
    cs::LaunchOptions options;
    options.dataDir = dir.path;
    options.scene = cs::kGarageScene;
    cs::GameSession game(options);
    game.engine().log().consoleLevel = cs::LogLevel::Warning;
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        state.SkipWithError(("no GL, nothing is drawn: " + frames.error()).c_str());
        return;
    }
    game.start();
    cs::Engine& engine = game.engine();
    double buildMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.loadSceneNow(cs::kGarageScene);
        frames.frame(kStep);
        state.ResumeTiming();
        auto begin = Clock::now();
        engine.loadSceneNow(scene);
        buildMs += msSince(begin);
        frames.frame(kStep);
    }
    if (engine.scenes().activeSceneName() != scene) state.SkipWithError("the track did not load");
    state.counters["build_ms"] = buildMs / static_cast<double>(state.iterations());
}

void registerAll() {
    for (const char* track : kTracks) {
        benchmark::RegisterBenchmark((std::string("frame/") + track).c_str(), BM_TrackFrame, track)
            ->ArgName("quality")
            ->DenseRange(0, 2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(kTimedFrames);
    }
    for (const char* track : kTracks) {
        benchmark::RegisterBenchmark((std::string("load/") + track).c_str(), BM_TrackLoad, track)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(kLoads);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
