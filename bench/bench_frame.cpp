// Drawn frames at 1366 × 768 beside the bare SDL2 + OpenGL program of
// /work/shared/reference/render (built outside the repository; give its
// path in CS_REFERENCE_RENDER), measured in the same run:
//
//   - frame time in the garage and on the drift track with the donut
//     autopilot (skid marks, smoke) at each quality level, against the bare
//     program drawing the same number of triangles, run right after ours;
//     each result also prints the renderer's frame profile (stage times,
//     taken over extra frames in which every stage waits for GL);
//   - launch to the first frame shown, each start a separate process (the
//     start screen as a real launch shows it, and the garage loaded
//     directly, fresh data directory and existing save), alternating with
//     the bare program's own start;
//   - peak resident memory of a process that drives the drift track,
//     against the bare program drawing as many frames.
//
//   CS_REFERENCE_RENDER=/tmp/ref/render_sdl xvfb-run -a -s "-screen 0 1366x768x24"
//     ./build/release/bench/bench_frame --benchmark_repetitions=3
//     --benchmark_enable_random_interleaving=true
//
// Frames go to a window when a display is present, otherwise off-screen
// (EGL); each result's label says which, and names the GL renderer. Without
// any GL the benchmarks are skipped with the reason.

#include "app/GameSession.h"
#include "app/WindowLoop.h"
#include "bench/support/BenchSession.h"
#include "bench/support/BenchTempDir.h"
#include "bench/support/ChildProcess.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
// Frames whose stages are timed one by one (each waits for GL).
constexpr int kProfiledFrames = 60;
constexpr int kStartups = 7;
constexpr int kMemoryFrames = 600;

const char* const kQualityNames[] = {"high", "medium", "low"};

using TempDir = cs::BenchTempDir;

using cs::benchSessionOptions;
using cs::quietBenchLog;

double msSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// The value below which `share` of the sorted times lie.
double percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0.0;
    auto i = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// This program, for its child runs (" (deleted)" when it was rebuilt while
// running: then the path of the new one).
std::string selfPath() {
    std::string p = fs::read_symlink("/proc/self/exe").string();
    const std::string deleted = " (deleted)";
    if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0) {
        p.resize(p.size() - deleted.size());
    }
    return p;
}

// The bare program, or empty when none was given.
std::string referenceProgram() {
    const char* p = std::getenv("CS_REFERENCE_RENDER");
    return p && *p && fs::exists(p) ? std::string(p) : std::string();
}

// Our figure and the reference's, per result, over the repetitions.
struct Pair {
    std::vector<double> ours, reference;
    std::string unit;
};
std::map<std::string, Pair> gPairs;
std::map<std::string, std::vector<cs::FrameProfile>> gProfiles;

void BM_Frame(benchmark::State& state, const char* scene, const char* autopilot) {
    const int level = static_cast<int>(state.range(0));
    TempDir dir("frame");
    cs::GameSession game(benchSessionOptions(dir.path, scene, autopilot));
    quietBenchLog(game);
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
    double drawCalls = 0, shadowDrawCalls = 0, triangles = 0, uploads = 0;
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
        uploads += static_cast<double>(s.meshUploadBytes);
    }
    if (ms.size() < static_cast<std::size_t>(kTimedFrames)) return;

    // The frame profile: every stage waits for GL, so its time is its own.
    renderer.profileStages = true;
    std::vector<cs::FrameProfile> profiles;
    for (int i = 0; i < kProfiledFrames && frames.frame(kStep); ++i) profiles.push_back(renderer.profile());
    renderer.profileStages = false;
    cs::FrameProfile profile;
    for (int k = 0; k < cs::FrameProfile::kStageCount; ++k) {
        std::vector<double> v;
        for (const cs::FrameProfile& p : profiles) v.push_back(p.ms[k]);
        profile.ms[k] = median(v);
    }

    std::sort(ms.begin(), ms.end());
    const double n = static_cast<double>(ms.size());
    const double p50 = percentile(ms, 0.5);
    state.counters["p50_ms"] = p50;
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["draws"] = drawCalls / n;
    state.counters["shadow_draws"] = shadowDrawCalls / n;
    state.counters["tris"] = triangles / n;
    state.counters["upload_kb"] = uploads / n / 1024.0;
    state.counters["scene_w"] = renderer.stats().sceneWidth;
    const std::string name = std::string(scene) + " " + kQualityNames[level];
    gProfiles[name].push_back(profile);
    Pair& pair = gPairs["frame ms: " + name];
    pair.unit = "ms";
    pair.ours.push_back(p50);

    // The bare program with as many triangles, right after ours, in the
    // same display.
    std::string label = std::string(kQualityNames[level]) + ", " + frames.where() + ", " + frames.rendererName();
    if (const std::string ref = referenceProgram(); !ref.empty() && frames.windowed()) {
        const auto tris = static_cast<long>(triangles / n);
        cs::ChildResult r = cs::runChild({ref, std::to_string(kWidth), std::to_string(kHeight), "--frames", "200",
                                          "--warmup", "10"},
                                         {"PA_TRIS=" + std::to_string(tris)});
        const double refMs = cs::numberAfter(r.out, "median ");
        if (r.exitCode == 0 && refMs > 0) {
            state.counters["bare_p50_ms"] = refMs;
            state.counters["ratio"] = p50 / refMs;
            pair.reference.push_back(refMs);
        } else {
            label += ", the bare program failed";
        }
    } else {
        label += ", no bare program (set CS_REFERENCE_RENDER; windows only)";
    }
    state.SetLabel(label);
}

// Launch to the first frame shown, in a process of its own each time,
// alternating with the bare program's start.
void BM_LaunchToFirstFrame(benchmark::State& state, const char* scene, bool existingSave) {
    TempDir dir("launch");
    const std::string self = selfPath();
    const std::string ref = referenceProgram();
    if (existingSave) {
        cs::ChildResult first = cs::runChild({self, "--child-launch", "garage", dir.path.string()});
        if (first.exitCode != 0) {
            state.SkipWithError(("the first start failed: " + first.out).c_str());
            return;
        }
    }
    std::vector<double> ours, bare;
    for (auto _ : state) {
        for (int i = 0; i < kStartups; ++i) {
            if (!existingSave) fs::remove_all(dir.path);
            cs::ChildResult r = cs::runChild({self, "--child-launch", scene, dir.path.string()});
            const double ms = cs::numberAfter(r.out, "first_frame_ms ");
            if (r.exitCode != 0 || ms < 0) {
                state.SkipWithError(("the start failed: " + r.out).c_str());
                return;
            }
            ours.push_back(ms);
            if (!ref.empty()) {
                cs::ChildResult b = cs::runChild({ref, std::to_string(kWidth), std::to_string(kHeight), "--startup"});
                const double bms = cs::numberAfter(b.out, "first-frame-swapped ");
                if (b.exitCode == 0 && bms > 0) bare.push_back(bms);
            }
        }
    }
    const std::string name = std::string("launch ms: ") + (std::strcmp(scene, "start") == 0 ? "start screen" : "garage") +
                             (existingSave ? ", existing save" : ", fresh");
    Pair& pair = gPairs[name];
    pair.unit = "ms";
    pair.ours.push_back(median(ours));
    state.counters["first_frame_ms"] = median(ours);
    if (!bare.empty()) {
        pair.reference.push_back(median(bare));
        state.counters["bare_first_frame_ms"] = median(bare);
        state.counters["ratio"] = median(ours) / median(bare);
    } else {
        state.SetLabel("no bare program (set CS_REFERENCE_RENDER)");
    }
}

// Peak resident memory of a process driving the drift track, beside the
// bare program drawing as many frames.
void BM_TrackPeakMemory(benchmark::State& state) {
    TempDir dir("memory");
    const std::string ref = referenceProgram();
    for (auto _ : state) {
        cs::ChildResult r = cs::runChild({selfPath(), "--child-track", dir.path.string(), "DriftTrack",
                                          std::to_string(kMemoryFrames)},
                                         {}, true);
        if (r.exitCode != 0 || r.maxRssKb <= 0) {
            state.SkipWithError(("the track run failed or its memory was not measured (needs /usr/bin/time): " + r.out)
                                    .c_str());
            return;
        }
        Pair& pair = gPairs["peak RSS MiB: drift track"];
        pair.unit = "MiB";
        pair.ours.push_back(static_cast<double>(r.maxRssKb) / 1024.0);
        state.counters["max_rss_mb"] = static_cast<double>(r.maxRssKb) / 1024.0;
        state.counters["rss_growth_mb"] = cs::numberAfter(r.out, "rss_growth_kb ") / 1024.0;
        if (!ref.empty()) {
            const double tris = cs::numberAfter(r.out, "tris ");
            cs::ChildResult b = cs::runChild({ref, std::to_string(kWidth), std::to_string(kHeight), "--frames",
                                              std::to_string(kMemoryFrames), "--warmup", "0"},
                                             {"PA_TRIS=" + std::to_string(static_cast<long>(tris))}, true);
            if (b.exitCode == 0 && b.maxRssKb > 0 && r.maxRssKb > 0) {
                pair.reference.push_back(static_cast<double>(b.maxRssKb) / 1024.0);
                state.counters["bare_max_rss_mb"] = static_cast<double>(b.maxRssKb) / 1024.0;
                state.counters["ratio"] = static_cast<double>(r.maxRssKb) / static_cast<double>(b.maxRssKb);
            }
        }
    }
}

BENCHMARK_CAPTURE(BM_LaunchToFirstFrame, start_screen_fresh, "start", false)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_LaunchToFirstFrame, start_screen_existing_save, "start", true)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_LaunchToFirstFrame, garage_existing_save, "garage", true)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Quality level 0 high, 1 medium, 2 low. Real time: the software renderer
// draws on worker threads, which the main thread's CPU time would miss.
BENCHMARK_CAPTURE(BM_Frame, garage, cs::kGarageScene, "")
    ->ArgName("quality")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedFrames);
BENCHMARK_CAPTURE(BM_Frame, drift_track, "DriftTrack", "donut")
    ->ArgName("quality")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedFrames);

BENCHMARK(BM_TrackPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Child: one launch, printing the time from spawn to the first frame shown.
int childLaunch(const std::string& scene, const fs::path& dir) {
    const char* spawned = std::getenv("CS_SPAWN_NS");
    const long long t0 = spawned ? std::atoll(spawned) : cs::monotonicNs();
    auto since = [t0] { return static_cast<double>(cs::monotonicNs() - t0) / 1e6; };
    const double atMain = since();
    cs::GameSession game(benchSessionOptions(dir, scene == "garage" ? cs::kGarageScene : "", ""));
    quietBenchLog(game);
    const double atSession = since();
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        std::printf("no GL: %s\n", frames.error().c_str());
        return 1;
    }
    const double atWindow = since();
    game.start();
    const double atScene = since();
    // The start screen is drawn by the first frame after the start; the
    // garage start-up has drawn its first frame already.
    if (scene == "garage") {
        frames.show();
    } else if (!frames.frame(kStep)) {
        return 1;
    }
    // Milestones, ms since spawn: main, session (save opened, content
    // registered), window and GL context, first scene loaded, first frame.
    std::printf("main %.1f session %.1f window %.1f scene %.1f first_frame_ms %.2f\n", atMain, atSession, atWindow,
                atScene, since());
    std::fflush(stdout);
    return game.engine().system<cs::Renderer>().stats().drewScene || scene != "garage" ? 0 : 1;
}

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Child: drives the track with the donut for `count` drawn frames.
int childTrack(const fs::path& dir, const std::string& scene, int count) {
    cs::GameSession game(benchSessionOptions(dir, scene, "donut"));
    quietBenchLog(game);
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        std::printf("no GL: %s\n", frames.error().c_str());
        return 1;
    }
    game.start();
    long rssAfterWarmUp = 0;
    double tris = 0;
    for (int i = 0; i < count; ++i) {
        if (!frames.frame(kStep)) return 1;
        if (i == count / 4) rssAfterWarmUp = residentKb();
        tris += static_cast<double>(game.engine().system<cs::Renderer>().stats().triangles);
    }
    std::printf("tris %.0f rss_growth_kb %ld\n", tris / count, residentKb() - rssAfterWarmUp);
    return 0;
}

void printSummary() {
    std::printf("\n%-44s %12s %12s %8s\n", "result (median over repetitions)", "ours", "bare program", "ratio");
    for (const auto& [name, pair] : gPairs) {
        const double o = median(pair.ours), r = median(pair.reference);
        if (r > 0) {
            std::printf("%-44s %10.1f %-2s %9.1f %-2s %7.2f\n", name.c_str(), o, pair.unit.c_str(), r,
                        pair.unit.c_str(), o / r);
        } else {
            std::printf("%-44s %10.1f %-2s %12s\n", name.c_str(), o, pair.unit.c_str(), "-");
        }
    }
    if (gProfiles.empty()) return;
    std::printf("\nFrame profile, ms per stage (median of %d frames in which each stage waits for GL)\n%-18s",
                kProfiledFrames, "stage");
    for (const auto& [name, list] : gProfiles) std::printf(" %14.14s", name.c_str());
    std::printf("\n");
    for (int k = 0; k <= cs::FrameProfile::kStageCount; ++k) {
        std::printf("%-18s", k < cs::FrameProfile::kStageCount ? cs::FrameProfile::name(k) : "total");
        for (const auto& [name, list] : gProfiles) {
            std::vector<double> v;
            for (const cs::FrameProfile& p : list) v.push_back(k < cs::FrameProfile::kStageCount ? p.ms[k] : p.total());
            std::printf(" %14.2f", median(v));
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child-launch") == 0) return childLaunch(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "--child-track") == 0) return childTrack(argv[2], argv[3], std::atoi(argv[4]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
