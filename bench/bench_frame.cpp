// Drawn frames at 1366 × 768: the time of one frame in the garage and on the
// drift track (the donut autopilot, so that skid marks and smoke are on
// screen) at each quality level, counting the session's update, the render,
// the swap and a wait for the GPU; and the start-up, from a new session to
// its first garage frame on screen, with a fresh data directory and with an
// existing save.
//
//   xvfb-run -a -s "-screen 0 1366x768x24" ./build/rel/bench/bench_frame
//
// Frames go to a window when a display is present, otherwise off-screen
// (EGL); each result's label says which, and names the GL renderer. Without
// any GL the benchmarks are skipped with the reason.

#include "app/GameSession.h"
#include "app/WindowLoop.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1366, kHeight = 768;
constexpr float kStep = cs::GameSession::kFrameStep;
// Game time run before the timed frames: the engine has started, the donut
// has laid skid marks and the particles are flowing.
constexpr int kWarmUpFrames = 180;
// Timed frames per result: five seconds of game time.
constexpr int kTimedFrames = 300;
constexpr int kStartups = 8;

const char* const kQualityNames[] = {"high", "medium", "low"};

// A data directory of its own for each run, gone afterwards.
struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& what) {
        static int next = 0;
        path = fs::temp_directory_path() /
               ("cs-bench-frame-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
        fs::remove_all(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

cs::LaunchOptions sessionOptions(const fs::path& dir, const std::string& scene, const std::string& autopilot) {
    cs::LaunchOptions options;
    options.dataDir = dir;
    options.scene = scene;
    options.autopilot = autopilot;
    return options;
}

void quietLog(cs::GameSession& game) { game.engine().log().consoleLevel = cs::LogLevel::Warning; }

double msSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The value below which `share` of the sorted times lie.
double percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0.0;
    auto i = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

void BM_Frame(benchmark::State& state, const char* scene, const char* autopilot) {
    const int level = static_cast<int>(state.range(0));
    TempDir dir("frame");
    cs::GameSession game(sessionOptions(dir.path, scene, autopilot));
    quietLog(game);
    cs::Engine& engine = game.engine();
    engine.platform().setQualityLevel(level);
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        state.SkipWithError(("no GL, nothing is drawn: " + frames.error()).c_str());
        return;
    }
    game.start();
    for (int i = 0; i < kWarmUpFrames; ++i) {
        if (!frames.frame(kStep)) {
            state.SkipWithError("the game asked to quit during the warm-up");
            return;
        }
    }
    cs::Renderer& renderer = engine.system<cs::Renderer>();
    if (engine.scenes().activeSceneName() != scene) {
        state.SkipWithError(("the scene is " + engine.scenes().activeSceneName() + ", not " + scene).c_str());
        return;
    }
    if (!renderer.stats().drewScene) {
        state.SkipWithError("the renderer drew no scene (no camera, or GL failed; see the log)");
        return;
    }

    std::vector<double> ms;
    ms.reserve(kTimedFrames);
    double drawCalls = 0, shadowDrawCalls = 0, triangles = 0;
    for (auto _ : state) {
        auto begin = Clock::now();
        if (!frames.frame(kStep)) {
            state.SkipWithError("the game asked to quit");
            break;
        }
        ms.push_back(msSince(begin));
        const cs::RenderStats& s = renderer.stats();
        drawCalls += s.drawCalls;
        shadowDrawCalls += s.shadowDrawCalls;
        triangles += static_cast<double>(s.triangles);
    }

    if (ms.size() < static_cast<std::size_t>(kTimedFrames)) return;
    std::sort(ms.begin(), ms.end());
    const double n = static_cast<double>(ms.size());
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = ms.back();
    state.counters["draws"] = drawCalls / n;
    state.counters["shadow_draws"] = shadowDrawCalls / n;
    state.counters["tris"] = triangles / n;
    state.counters["scene_w"] = renderer.stats().sceneWidth;
    state.counters["window"] = frames.windowed() ? 1 : 0;
    state.SetLabel(std::string(kQualityNames[level]) + ", " + frames.where() + ", " + frames.rendererName());
}

// From a new session (save opened, content registered, window or context
// opened) to its first garage frame shown and finished. The garage is
// loaded directly: the start screen's two seconds before it are a wait of
// the game's own, not work.
void BM_StartupToGarageFrame(benchmark::State& state, bool existingSave) {
    TempDir dir("startup");
    const cs::LaunchOptions options = sessionOptions(dir.path, cs::kGarageScene, "");
    if (existingSave) {
        cs::GameSession first(options);  // creates the save, undrawn
        quietLog(first);
        first.start();
    }

    std::unique_ptr<cs::GameSession> game;
    std::unique_ptr<cs::MeasuredFrames> frames;
    std::string where, rendererName;
    bool windowed = false;
    double firstMs = -1.0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        frames.reset();
        game.reset();
        if (!existingSave) fs::remove_all(dir.path);
        state.ResumeTiming();

        auto begin = Clock::now();
        game = std::make_unique<cs::GameSession>(options);
        quietLog(*game);
        frames = std::make_unique<cs::MeasuredFrames>(*game, kWidth, kHeight);
        if (!frames->ok()) {
            state.SkipWithError(("no GL, nothing is drawn: " + frames->error()).c_str());
            failed = true;
            break;
        }
        game->start();  // builds the garage and draws its first frame
        frames->show();
        if (firstMs < 0) firstMs = msSince(begin);

        state.PauseTiming();
        cs::Engine& engine = game->engine();
        if (engine.scenes().activeSceneName() != cs::kGarageScene || !engine.system<cs::Renderer>().stats().drewScene) {
            state.ResumeTiming();
            state.SkipWithError("the first frame is not a drawn garage (see the log)");
            failed = true;
            break;
        }
        if (where.empty()) {
            where = frames->where();
            rendererName = frames->rendererName();
            windowed = frames->windowed();
        }
        state.ResumeTiming();
    }
    frames.reset();
    game.reset();
    if (failed) return;
    // The first start of the process also pays for what is set up once per
    // process (fonts, the GL driver's compiler); the mean is of later ones too.
    state.counters["first_ms"] = firstMs;
    state.counters["window"] = windowed ? 1 : 0;
    state.SetLabel((existingSave ? "existing save, " : "fresh data directory, ") + where + ", " + rendererName);
}

// Start-ups first, so that the very first one is the process's first.
BENCHMARK_CAPTURE(BM_StartupToGarageFrame, fresh, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kStartups);
BENCHMARK_CAPTURE(BM_StartupToGarageFrame, existing_save, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kStartups);

// Quality level 0 high, 1 medium, 2 low. Real time: the software renderer
// draws on worker threads, which the main thread's CPU time would miss.
BENCHMARK_CAPTURE(BM_Frame, garage, cs::kGarageScene, "")
    ->ArgName("quality")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedFrames);
BENCHMARK_CAPTURE(BM_Frame, drift_track, "DriftTrack", "donut")
    ->ArgName("quality")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedFrames);

}  // namespace

BENCHMARK_MAIN();
