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
// the same run.
//
// On a busy machine one track's run and the drift track's run minutes apart
// do not compare, so "paired/quality:N" measures them interleaved in one
// session: the drift track, a track, the drift track, the next track, ...,
// the drift track, all of that several times. Each track's frame time is
// set beside the drift track's on either side of it, and the table printed
// at the end gives per track the median of those ratios over the rounds,
// with its triangles and draw calls. `--tracks=Waterfront,City` limits the
// tracks of both kinds of benchmark; `--rounds=N` sets the rounds;
// `--stages` times the renderer's stages in the paired blocks (each stage
// waits for GL, so frames are a little slower) and prints them per track.
// The paired blocks also give the CPU time per frame of the whole process
// (a software renderer's worker threads included) and its ratio to the
// drift track's, which a busy machine moves less than the frame time;
// `--no-occlusion` draws what the tracks' buildings hide as well.
//
// `bench_tracks --count TRACK QUALITY FRAMES` draws FRAMES frames of the
// donut on one track after the same warm-up with callgrind collecting only
// those, and prints what they drew; bench/track_instructions.sh runs it for
// each track beside the drift track with llvmpipe drawing on the main
// thread, so the instructions of a frame (the renderer's and the software
// rasteriser's) compare exactly on a loaded machine.

#include "app/GameSession.h"
#include "app/WindowLoop.h"
#include "bench/support/BenchSession.h"
#include "bench/support/BenchTempDir.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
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
constexpr const char* kDrift = "DriftTrack";

// Interleaved blocks: each load of a scene warms up, then is timed.
constexpr int kBlockWarmUp = 60, kBlockTimed = 40;
int rounds = 3;
bool stages = false;
bool occlusion = true;  // --no-occlusion draws what the buildings hide too
std::vector<std::string> chosenTracks;  // empty: all of kTracks

// The drift track's median frame per quality level, for the ratios.
std::map<int, double> driftMedian;

using TempDir = cs::BenchTempDir;

double msSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

void BM_TrackFrame(benchmark::State& state, const char* scene) {
    const int level = static_cast<int>(state.range(0));
    TempDir dir("frame");
    cs::GameSession game(cs::benchSessionOptions(dir.path, scene, "donut"));
    cs::quietBenchLog(game);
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

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// CPU time of the whole process (every thread: a software renderer draws on
// worker threads), ms. On a machine shared with other work a frame's wall
// time waits for cores; its CPU time much less so.
double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

struct Block {
    double ms = 0, cpuMs = 0, triangles = 0, draws = 0;
    cs::FrameProfile stages;  // mean ms of each stage, with --stages
};

// One load of a scene: warmed up, then the median frame and the mean
// triangles and draw calls of the timed frames.
Block runBlock(cs::GameSession& game, cs::MeasuredFrames& frames, const std::string& scene) {
    cs::Engine& engine = game.engine();
    engine.loadSceneNow(scene);
    for (int i = 0; i < kBlockWarmUp; ++i) frames.frame(kStep);
    if (engine.scenes().activeSceneName() != scene) throw std::runtime_error(scene + " did not load");
    cs::Renderer& renderer = engine.system<cs::Renderer>();
    renderer.profileStages = stages;
    renderer.occlusionCulling = occlusion;
    std::vector<double> ms;
    Block b;
    const double cpuBegin = processCpuMs();
    for (int i = 0; i < kBlockTimed; ++i) {
        auto begin = Clock::now();
        frames.frame(kStep);
        ms.push_back(msSince(begin));
        b.draws += renderer.stats().drawCalls + renderer.stats().shadowDrawCalls;
        b.triangles += static_cast<double>(renderer.stats().triangles);
        for (int k = 0; k < cs::FrameProfile::kStageCount; ++k) b.stages.ms[k] += renderer.profile().ms[k] / kBlockTimed;
    }
    b.cpuMs = (processCpuMs() - cpuBegin) / kBlockTimed;
    renderer.profileStages = false;
    b.ms = median(ms);
    b.draws /= kBlockTimed;
    b.triangles /= kBlockTimed;
    return b;
}

struct PairedRow {
    std::vector<double> ratios, ms, driftMs, cpuRatios, cpuMs, driftCpuMs;
    std::vector<cs::FrameProfile> stages;
    Block last;
};
// quality level → track → figures; printed at the end.
std::map<int, std::map<std::string, PairedRow>> paired;
std::map<int, Block> pairedDrift;
std::map<int, std::vector<cs::FrameProfile>> driftStages;  // with --stages

std::vector<std::string> tracksBesideDrift() {
    std::vector<std::string> out;
    for (const char* t : kTracks) {
        if (std::string(t) == kDrift) continue;
        if (chosenTracks.empty() || std::find(chosenTracks.begin(), chosenTracks.end(), t) != chosenTracks.end()) {
            out.push_back(t);
        }
    }
    return out;
}

void BM_Paired(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    TempDir dir("paired");
    cs::GameSession game(cs::benchSessionOptions(dir.path, kDrift, "donut"));
    cs::quietBenchLog(game);
    game.engine().platform().setQualityLevel(level);
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        state.SkipWithError(("no GL, nothing is drawn: " + frames.error()).c_str());
        return;
    }
    game.start();
    const std::vector<std::string> tracks = tracksBesideDrift();
    double worst = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            Block before = runBlock(game, frames, kDrift);
            for (const std::string& track : tracks) {
                const Block b = runBlock(game, frames, track);
                const Block after = runBlock(game, frames, kDrift);
                PairedRow& row = paired[level][track];
                const double drift = 0.5 * (before.ms + after.ms);
                row.ratios.push_back(b.ms / drift);
                row.ms.push_back(b.ms);
                row.driftMs.push_back(drift);
                const double driftCpu = 0.5 * (before.cpuMs + after.cpuMs);
                row.cpuRatios.push_back(b.cpuMs / driftCpu);
                row.cpuMs.push_back(b.cpuMs);
                row.driftCpuMs.push_back(driftCpu);
                row.stages.push_back(b.stages);
                driftStages[level].push_back(after.stages);
                row.last = b;
                pairedDrift[level] = after;
                before = after;
            }
        }
    }
    for (auto& [track, row] : paired[level]) worst = std::max(worst, median(row.ratios));
    state.counters["worst_vs_drift"] = worst;
    state.SetLabel(std::string(kQualityNames[level]) + ", " + frames.where() + ", " + frames.rendererName());
}

void printPairedTable() {
    if (paired.empty()) return;
    std::printf("\nInterleaved with the drift track, %d rounds of %d timed frames per load: median ms, "
                "median of the ratios to the drift track beside it, triangles and draw calls (scene and shadow)\n",
                rounds, kBlockTimed);
    std::printf("%-18s", "track");
    for (auto& [level, rows] : paired) std::printf(" | %-34s", kQualityNames[level]);
    std::printf("\n");
    std::map<std::string, bool> names;
    for (auto& [level, rows] : paired) {
        for (auto& [track, row] : rows) names[track] = true;
    }
    auto cell = [](double ms, const char* ratio, const Block& b) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%6.1f %-6s %6.1fk %4.0f", ms, ratio, b.triangles / 1000.0, b.draws);
        return std::string(buf);
    };
    std::printf("%-18s", kDrift);
    for (auto& [level, rows] : paired) {
        std::vector<double> d;
        for (auto& [track, row] : rows) d.insert(d.end(), row.driftMs.begin(), row.driftMs.end());
        std::printf(" | %-34s", cell(median(d), "", pairedDrift[level]).c_str());
    }
    std::printf("\n");
    for (const std::string& track : tracksBesideDrift()) {
        if (!names.count(track)) continue;
        std::printf("%-18s", track.c_str());
        for (auto& [level, rows] : paired) {
            auto it = rows.find(track);
            if (it == rows.end()) {
                std::printf(" | %-34s", "");
                continue;
            }
            char ratio[16];
            std::snprintf(ratio, sizeof ratio, "%.2f", median(it->second.ratios));
            std::printf(" | %-34s", cell(median(it->second.ms), ratio, it->second.last).c_str());
        }
        std::printf("\n");
    }
}

// The same blocks' CPU time per frame (every thread of the process) and
// its ratio to the drift track's beside it: steadier than the frame time
// while other work shares the machine.
void printCpuTable() {
    if (paired.empty()) return;
    std::printf("\nCPU time per frame of the same blocks (all threads, ms) and the median of its ratios to the drift "
                "track beside it\n%-18s", "track");
    for (auto& [level, rows] : paired) std::printf(" | %-14s", kQualityNames[level]);
    std::printf("\n%-18s", kDrift);
    for (auto& [level, rows] : paired) {
        std::vector<double> d;
        for (auto& [track, row] : rows) d.insert(d.end(), row.driftCpuMs.begin(), row.driftCpuMs.end());
        std::printf(" | %6.1f       ", median(d));
    }
    std::printf("\n");
    for (const std::string& track : tracksBesideDrift()) {
        std::printf("%-18s", track.c_str());
        for (auto& [level, rows] : paired) {
            auto it = rows.find(track);
            if (it == rows.end()) {
                std::printf(" | %-14s", "");
                continue;
            }
            std::printf(" | %6.1f %5.2f ", median(it->second.cpuMs), median(it->second.cpuRatios));
        }
        std::printf("\n");
    }
}

// With --stages: per quality level and track the median ms of each stage
// over the rounds.
void printStageTable() {
    if (!stages || paired.empty()) return;
    auto stageMedian = [](const std::vector<cs::FrameProfile>& list, int k) {
        std::vector<double> v;
        for (const cs::FrameProfile& p : list) v.push_back(p.ms[k]);
        return median(v);
    };
    for (auto& [level, rows] : paired) {
        std::printf("\nStages at %s, median ms over the rounds\n%-18s", kQualityNames[level], "track");
        for (int k = 0; k < cs::FrameProfile::kStageCount; ++k) std::printf(" | %5s", cs::FrameProfile::name(k));
        std::printf("\n");
        auto line = [&](const std::string& name, const std::vector<cs::FrameProfile>& list) {
            std::printf("%-18s", name.c_str());
            for (int k = 0; k < cs::FrameProfile::kStageCount; ++k) {
                const int width = std::max(5, static_cast<int>(std::strlen(cs::FrameProfile::name(k))));
                std::printf(" | %*.1f", width, stageMedian(list, k));
            }
            std::printf("\n");
        };
        line(kDrift, driftStages[level]);
        for (const std::string& track : tracksBesideDrift()) {
            auto it = rows.find(track);
            if (it != rows.end()) line(track, it->second.stages);
        }
    }
}

// From the garage, the track's scene loaded and its first frame drawn.
void BM_TrackLoad(benchmark::State& state, const char* scene) {
    TempDir dir("load");
    cs::GameSession game(cs::benchSessionOptions(dir.path, cs::kGarageScene, ""));
    cs::quietBenchLog(game);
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

bool chosen(const char* track) {
    return chosenTracks.empty() || std::string(track) == kDrift ||
           std::find(chosenTracks.begin(), chosenTracks.end(), track) != chosenTracks.end();
}

void registerAll() {
    benchmark::RegisterBenchmark("paired", BM_Paired)
        ->ArgName("quality")
        ->DenseRange(0, 2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    for (const char* track : kTracks) {
        if (!chosen(track)) continue;
        benchmark::RegisterBenchmark((std::string("frame/") + track).c_str(), BM_TrackFrame, track)
            ->ArgName("quality")
            ->DenseRange(0, 2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(kTimedFrames);
    }
    for (const char* track : kTracks) {
        if (!chosen(track)) continue;
        benchmark::RegisterBenchmark((std::string("load/") + track).c_str(), BM_TrackLoad, track)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(kLoads);
    }
}

}  // namespace

// `--count TRACK QUALITY FRAMES`: see the top of the file. Prints one line:
// per frame the scene's and the shadow map's triangles and draw calls, and
// the meshes left out behind occluders.
int countedFrames(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_tracks --count TRACK QUALITY FRAMES\n");
        return 2;
    }
    const std::string scene = argv[2];
    const int level = std::atoi(argv[3]), count = std::max(1, std::atoi(argv[4]));
    TempDir dir("count");
    cs::GameSession game(cs::benchSessionOptions(dir.path, scene, "donut"));
    cs::quietBenchLog(game);
    game.engine().platform().setQualityLevel(level);
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        std::fprintf(stderr, "no GL, nothing is drawn: %s\n", frames.error().c_str());
        return 1;
    }
    game.start();
    // The same drive as the timed benchmarks, drawn only for its last few
    // warm-up frames (programs built, meshes uploaded): drawing is most of
    // a frame's cost under callgrind.
    cs::Renderer& renderer = game.engine().system<cs::Renderer>();
    for (int i = 0; i < kWarmUpFrames; ++i) {
        renderer.skipDrawing = i + 4 < kWarmUpFrames;
        frames.frame(kStep);
    }
    if (game.engine().scenes().activeSceneName() != scene || !renderer.stats().drewScene) {
        std::fprintf(stderr, "the scene drawn is not %s\n", scene.c_str());
        return 1;
    }
    double tris = 0, shadowTris = 0, draws = 0, shadowDraws = 0, occluded = 0;
    for (int i = 0; i < count; ++i) {
        CALLGRIND_TOGGLE_COLLECT;
        frames.frame(kStep);
        CALLGRIND_TOGGLE_COLLECT;
        const cs::RenderStats& s = renderer.stats();
        tris += static_cast<double>(s.triangles - s.shadowTriangles);
        shadowTris += static_cast<double>(s.shadowTriangles);
        draws += s.drawCalls;
        shadowDraws += s.shadowDrawCalls;
        occluded += s.occludedDraws;
    }
    const double n = count;
    std::printf("%s %s: triangles %.0f + shadow %.0f, draws %.1f + shadow %.1f, occluded %.1f\n", scene.c_str(),
                kQualityNames[std::clamp(level, 0, 2)], tris / n, shadowTris / n, draws / n, shadowDraws / n,
                occluded / n);
    return 0;
}

// Takes --tracks=A,B and --rounds=N out of the arguments.
void readOwnArguments(int& argc, char** argv) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tracks=", 9) == 0) {
            std::stringstream list(argv[i] + 9);
            for (std::string name; std::getline(list, name, ',');) {
                if (!name.empty()) chosenTracks.push_back(name);
            }
        } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else if (std::strcmp(argv[i], "--stages") == 0) {
            stages = true;
        } else if (std::strcmp(argv[i], "--no-occlusion") == 0) {
            occlusion = false;
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    for (const std::string& name : chosenTracks) {
        if (std::find_if(std::begin(kTracks), std::end(kTracks), [&](const char* t) { return name == t; }) ==
            std::end(kTracks)) {
            std::fprintf(stderr, "bench_tracks: there is no track named '%s'\n", name.c_str());
            std::exit(2);
        }
    }
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--count") == 0) return countedFrames(argc, argv);
    readOwnArguments(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printPairedTable();
    printCpuTable();
    printStageTable();
    return 0;
}
