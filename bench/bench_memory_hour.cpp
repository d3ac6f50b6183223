// An hour of play for memory: one hour of game time at the game's fixed
// frame step (216,000 frames of 1/60 s) on the drift track, the player's
// car driven by the donut autopilot (skid marks, smoke), with a GL
// renderer attached: a window when a display is present (run it under
// xvfb-run), otherwise off-screen (EGL). Every frame is simulated; one frame
// in CS_DRAW_EVERY (default 6, ten a second of game time) is drawn, the
// others skip only the drawing, so the hour takes well under an hour. Every
// ten game minutes the player goes to the garage for 30 s and back (two
// scene loads). The resident memory is sampled every game minute.
//
// It prints one line a minute, then our peak and growth beside the bare
// program of /work/shared/reference/render (CS_REFERENCE_RENDER) drawing as
// many triangles for 3,000 frames, measured after ours in the same run.
// "flat" means the resident memory never rose more than 4 MiB above what it
// was after the first five minutes' warm-up; the exit code is 1 when it did.
//
//   CS_REFERENCE_RENDER=/tmp/ref/render_sdl xvfb-run -a -s "-screen 0 1366x768x24"
//     ./build/release/bench/bench_memory_hour > memory-hour.txt &
//
// CS_MINUTES shortens the run (for a quick look).

#include "app/GameSession.h"
#include "app/WindowLoop.h"
#include "bench/support/BenchTempDir.h"
#include "bench/support/ChildProcess.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1366, kHeight = 768;
constexpr int kFramesPerMinute = 60 * 60;
constexpr int kWarmUpMinutes = 5;
constexpr double kFlatMiB = 4.0;

// VmRSS and VmHWM of this process, MiB.
struct Resident {
    double now = 0.0, peak = 0.0;
};

Resident resident() {
    Resident r;
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> kb) r.now = static_cast<double>(kb) / 1024.0;
        if (key == "VmHWM:" && status >> kb) r.peak = static_cast<double>(kb) / 1024.0;
    }
    return r;
}

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

}  // namespace

int main() {
    const int minutes = envInt("CS_MINUTES", 60);
    const int drawEvery = envInt("CS_DRAW_EVERY", 6);
    cs::BenchTempDir dir("memory-hour");
    cs::LaunchOptions options;
    options.dataDir = dir.path;
    options.scene = "DriftTrack";
    options.autopilot = "donut";
    cs::GameSession game(options);
    game.engine().log().consoleLevel = cs::LogLevel::Warning;
    cs::MeasuredFrames frames(game, kWidth, kHeight);
    if (!frames.ok()) {
        std::printf("no GL, nothing is drawn: %s\n", frames.error().c_str());
        return 2;
    }
    cs::Renderer& renderer = game.engine().system<cs::Renderer>();
    std::printf("%d minutes of game time on the drift track (donut), one frame in %d drawn, %s, %s\n", minutes,
                drawEvery, frames.where().c_str(), frames.rendererName().c_str());
    std::printf("%8s %10s %10s %12s %10s\n", "minute", "rss MiB", "peak MiB", "drawn ms/f", "scene");
    std::fflush(stdout);
    game.start();

    const auto begin = std::chrono::steady_clock::now();
    std::vector<double> rss;
    double triangles = 0, drawn = 0;
    long frame = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        double drawMs = 0;
        int drawCount = 0;
        for (int i = 0; i < kFramesPerMinute; ++i, ++frame) {
            // Every ten minutes: half a minute in the garage, then back.
            const int inTen = minute % 10;
            if (inTen == 0 && i == 0) game.engine().loadSceneNow(cs::kGarageScene);
            if (inTen == 0 && i == kFramesPerMinute / 2) game.engine().loadSceneNow("DriftTrack");
            const bool draw = frame % drawEvery == 0;
            renderer.skipDrawing = !draw;
            if (draw) {
                const auto t0 = std::chrono::steady_clock::now();
                if (!frames.frame(cs::GameSession::kFrameStep)) {
                    std::printf("the game asked to quit at minute %d\n", minute);
                    return 2;
                }
                drawMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                ++drawCount;
                if (renderer.stats().drewScene && game.engine().scenes().activeSceneName() == "DriftTrack") {
                    triangles += static_cast<double>(renderer.stats().triangles);
                    ++drawn;
                }
            } else {
                game.frame(cs::GameSession::kFrameStep);
            }
        }
        const Resident r = resident();
        rss.push_back(r.now);
        std::printf("%8d %10.1f %10.1f %12.1f %10s\n", minute, r.now, r.peak, drawCount ? drawMs / drawCount : 0.0,
                    game.engine().scenes().activeSceneName().c_str());
        std::fflush(stdout);
    }
    renderer.skipDrawing = false;
    const double wallMin = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / 60.0;

    const Resident end = resident();
    const int warm = std::min(kWarmUpMinutes, static_cast<int>(rss.size()) - 1);
    const double afterWarmUp = rss[static_cast<std::size_t>(warm)];
    const double highest = *std::max_element(rss.begin() + warm, rss.end());
    const double lowest = *std::min_element(rss.begin() + warm, rss.end());
    const bool flat = highest - afterWarmUp <= kFlatMiB;
    std::printf("\n%d game minutes (%ld frames, %.0f drawn) in %.1f wall minutes\n", minutes, frame,
                static_cast<double>(frame) / drawEvery, wallMin);
    std::printf("resident after warm-up (minute %d) %.1f MiB, at the end %.1f MiB (growth %+.1f MiB), lowest/highest "
                "after warm-up %.1f / %.1f MiB, peak %.1f MiB: %s (rise within %.0f MiB)\n",
                warm + 1, afterWarmUp, rss.back(), rss.back() - afterWarmUp, lowest, highest, end.peak,
                flat ? "flat" : "NOT flat", kFlatMiB);

    // The bare program, as many triangles, after ours.
    if (const char* ref = std::getenv("CS_REFERENCE_RENDER"); ref && *ref && frames.windowed() && drawn > 0) {
        const long tris = static_cast<long>(triangles / drawn);
        cs::ChildResult b = cs::runChild({ref, std::to_string(kWidth), std::to_string(kHeight), "--frames", "3000",
                                          "--warmup", "0"},
                                         {"PA_TRIS=" + std::to_string(tris)}, true);
        if (b.exitCode == 0 && b.maxRssKb > 0) {
            const double bare = static_cast<double>(b.maxRssKb) / 1024.0;
            std::printf("peak resident: ours %.1f MiB, bare program %.1f MiB (%ld triangles), ratio %.2f\n", end.peak,
                        bare, tris, end.peak / bare);
        } else {
            std::printf("the bare program failed: %s\n", b.out.c_str());
        }
    } else {
        std::printf("no bare program (set CS_REFERENCE_RENDER; windows only)\n");
    }
    return flat ? 0 : 1;
}
