// Headless real-time factor: game seconds per wall second of one car driven
// through the whole game loop (scripts, UI, physics, controller, skid marks,
// particles), as `countersteer --headless --scene S --autopilot A` runs it:
//
//   - a donut on the drift track for ten minutes of game time, long enough
//     for the skid-mark ring to fill and wrap (the run fails if it did not);
//   - the launch on the test track.
//
// The reference, measured in the same run, is one bare Bullet raycast car
// (bench/support) stepped for the same game time at the same physics step:
// the ratio says how many times the bare car's speed the whole game runs at.
//
// Both are given in wall time and in the main thread's own CPU time. The
// game's wall time also holds its waits for the disk: every paid drift chain
// commits the save (fdatasync), about 90 times in the ten-minute donut, and
// on a busy disk those waits are a large part of the run. The CPU factor is
// the loop's own work, comparable with the bare car's.

#include "app/GameSession.h"
#include "bench/support/BulletVehicleReference.h"
#include "engine/core/Engine.h"
#include "vehicle/VHX_Skidmarks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The calling thread's CPU time (user and system), seconds.
double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::map<std::string, double> ourFactor, referenceFactor, ourCpuFactor, referenceCpuFactor;

void BM_TrackRealTimeFactor(benchmark::State& state, const char* scene, const char* autopilot, double simSeconds,
                            bool needFullRing) {
    fs::path dir = fs::temp_directory_path() / ("cs-bench-track-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    cs::LaunchOptions options;
    options.headless = true;
    options.dataDir = dir;
    options.scene = scene;
    options.autopilot = autopilot;
    double sim = 0.0, wall = 0.0, cpu = 0.0;
    int64_t sections = 0;
    std::string where;
    for (auto _ : state) {
        cs::GameSession game(options);
        game.engine().log().consoleEnabled = false;
        game.start();
        game.runSeconds(2.0);  // engine start
        where = game.engine().scenes().activeSceneName();
        auto begin = Clock::now();
        const double cpuBegin = threadCpuSeconds();
        game.runSeconds(simSeconds);
        cpu += threadCpuSeconds() - cpuBegin;
        wall += secondsSince(begin);
        sim += simSeconds;
        auto* marks = game.engine().findObjectOfType<cs::VHX_Skidmarks>(true);
        sections = marks ? marks->totalAdded() : 0;
    }
    fs::remove_all(dir);
    if (where != scene) {
        state.SkipWithError(("the run is on " + where + ", not " + scene).c_str());
        return;
    }
    if (needFullRing && sections <= cs::VHX_Skidmarks::kMaxMarks) {
        state.SkipWithError(("the skid-mark ring did not fill: " + std::to_string(sections) + " sections").c_str());
        return;
    }
    state.counters["realtime_factor"] = sim / wall;
    state.counters["us_per_frame"] = wall / (sim * 60.0) * 1e6;
    state.counters["skid_sections"] = static_cast<double>(sections);
    state.counters["cpu_factor"] = sim / cpu;
    ourFactor[std::string(scene) + " " + autopilot] = sim / wall;
    ourCpuFactor[std::string(scene) + " " + autopilot] = sim / cpu;

    // The bare Bullet car, for the same game time.
    cs::BulletVehicleReference reference;
    reference.addBoxGround({400.0f, 1.0f, 400.0f}, {0.0f, -0.5f, 0.0f});
    const int car = reference.addCar({0.0f, 0.53f, 0.0f});
    const int steps = static_cast<int>(simSeconds / 0.02);
    auto begin = Clock::now();
    const double cpuBegin = threadCpuSeconds();
    for (int i = 0; i < steps; ++i) {
        reference.setDrive(car, reference.speed(car) < 8.0f ? 900.0f : 0.0f, 0.3f, 0.0f);
        reference.step(0.02f);
    }
    const double referenceCpu = threadCpuSeconds() - cpuBegin;
    const double referenceWall = secondsSince(begin);
    if (reference.wheelsInContact(car) < 4 || reference.speed(car) < 1.0f) {
        state.SkipWithError("the reference car did not drive");
        return;
    }
    state.counters["reference_factor"] = simSeconds / referenceWall;
    referenceFactor[std::string(scene) + " " + autopilot] = simSeconds / referenceWall;
    referenceCpuFactor[std::string(scene) + " " + autopilot] = simSeconds / referenceCpu;
}
BENCHMARK_CAPTURE(BM_TrackRealTimeFactor, drift_donut_10min, "DriftTrack", "donut", 600.0, true)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_TrackRealTimeFactor, test_track_launch, "TestTrack", "launch", 20.0, false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nHeadless real-time factor (game s per wall s; per CPU s of the main thread)\n"
                "%-24s %10s %12s %8s | %10s %12s %8s\n",
                "run", "game wall", "bare wall", "ratio", "game cpu", "bare cpu", "ratio");
    for (const auto& [name, ours] : ourFactor) {
        const double ref = referenceFactor.count(name) ? referenceFactor[name] : 0.0;
        const double oursCpu = ourCpuFactor[name];
        const double refCpu = referenceCpuFactor.count(name) ? referenceCpuFactor[name] : 0.0;
        std::printf("%-24s %10.0f %12.0f %8.2f | %10.0f %12.0f %8.2f\n", name.c_str(), ours, ref,
                    ref > 0 ? ref / ours : 0.0, oursCpu, refCpu, refCpu > 0 ? refCpu / oursCpu : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
