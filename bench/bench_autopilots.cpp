// Headless real-time factor of the autopilot drives on the drift track: the
// donut, the figure eight on the analogue axes and the same eight driven with
// the keys (eight-keys), each one minute of game time, as a player or a test
// runs them:
//
//   countersteer --headless --scene DriftTrack --autopilot A --seconds 60 --report json
//
// The factor is a minute of game time over the wall time its frames took:
// the report's wall seconds (the frame loop, without the process start) of
// that run less those of a run of the same drive stopped after its first
// two seconds (the garage start-up, the track's building, the engine
// start), so neither the start nor the track's building counts. Beside it,
// in the same run:
//   - the bare Bullet raycast car (bench/support) stepped for the same game
//     time at the same physics step;
//   - with CS_BENCH_BEFORE=/path/to/an/older/countersteer, the same drives by
//     that build (e.g. one of the commit before a change), interleaved with
//     ours so that a busy machine slows both alike: "as fast as before" is
//     the ratio of the two.
// Each figure is the median of CS_BENCH_REPEATS runs (default 5).

#include "bench/support/BenchTempDir.h"
#include "bench/support/BulletVehicleReference.h"
#include "bench/support/ChildProcess.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGameSeconds = 60.0;
constexpr double kLeadSeconds = 2.0;  // start-up, track building and engine start, timed apart

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Drive {
    bool ok = false;
    double wallSeconds = 0.0;
    double simSeconds = 0.0;
    int highestCombo = 0;
    double distanceM = 0.0;
    std::string error;
};

Drive drive(const fs::path& game, const std::string& autopilot, double seconds) {
    cs::BenchTempDir dir("autopilot");
    cs::ChildResult r = cs::runChild({game.string(), "--headless", "--scene", "DriftTrack", "--autopilot", autopilot,
                                      "--seconds", std::to_string(seconds), "--report", "json", "--data-dir",
                                      dir.path.string()});
    Drive d;
    if (r.exitCode != 0) {
        d.error = game.string() + " exited with " + std::to_string(r.exitCode);
        return d;
    }
    try {
        // The report is the last line of the output.
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        const auto j = nlohmann::json::parse(out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1));
        d.simSeconds = j.at("sim_seconds").get<double>();
        d.wallSeconds = j.at("wall_seconds").get<double>();
        d.highestCombo = j.value("highest_combo", 0);
        d.distanceM = j.value("distance_m", 0.0);
        d.ok = d.simSeconds >= seconds - 0.1;
        if (!d.ok) d.error = "the drive ran only " + std::to_string(d.simSeconds) + " s";
    } catch (const std::exception& e) {
        d.error = std::string("no report: ") + e.what();
    }
    return d;
}

// The bare Bullet car for the same game time; 0 when it did not drive.
double referenceFactor() {
    cs::BulletVehicleReference reference;
    reference.addBoxGround({400.0f, 1.0f, 400.0f}, {0.0f, -0.5f, 0.0f});
    const int car = reference.addCar({0.0f, 0.53f, 0.0f});
    const int steps = static_cast<int>(kGameSeconds / 0.02);
    const auto begin = Clock::now();
    for (int i = 0; i < steps; ++i) {
        reference.setDrive(car, reference.speed(car) < 8.0f ? 900.0f : 0.0f, 0.3f, 0.0f);
        reference.step(0.02f);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    if (reference.wheelsInContact(car) < 4 || reference.speed(car) < 1.0f) return 0.0;
    return kGameSeconds / wall;
}

}  // namespace

int main() {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path game = self.parent_path().parent_path() / "app" / "countersteer";
    const char* beforeEnv = std::getenv("CS_BENCH_BEFORE");
    const fs::path before = beforeEnv ? fs::path(beforeEnv) : fs::path();
    const char* repeatsEnv = std::getenv("CS_BENCH_REPEATS");
    const int repeats = std::max(1, repeatsEnv ? std::atoi(repeatsEnv) : 5);
    if (!fs::exists(game)) {
        std::fprintf(stderr, "no %s (build the countersteer target)\n", game.c_str());
        return 1;
    }
    if (!before.empty() && !fs::exists(before)) {
        std::fprintf(stderr, "CS_BENCH_BEFORE names no file: %s\n", before.c_str());
        return 1;
    }

    std::printf("Headless real-time factor, %g s of game time on the drift track after %g s of start, median of %d\n",
                kGameSeconds, kLeadSeconds, repeats);
    std::printf("%-12s %10s %8s %10s %8s %12s %10s\n", "autopilot", "game", "combo", "before", "combo", "bare Bullet",
                "game/bef");
    int failures = 0;
    for (const char* autopilot : {"donut", "eight", "eight-keys"}) {
        std::vector<double> ours, theirs, bare;
        Drive lastOurs, lastBefore;
        // Game seconds per wall second of the minute after the lead.
        auto factor = [&](const fs::path& build, Drive& last) {
            const Drive lead = drive(build, autopilot, kLeadSeconds);
            last = drive(build, autopilot, kLeadSeconds + kGameSeconds);
            if (!lead.ok) last = lead;
            return last.ok ? kGameSeconds / std::max(1e-9, last.wallSeconds - lead.wallSeconds) : 0.0;
        };
        for (int i = 0; i < repeats; ++i) {
            ours.push_back(factor(game, lastOurs));
            if (!lastOurs.ok) break;
            if (!before.empty()) {
                theirs.push_back(factor(before, lastBefore));
                if (!lastBefore.ok) break;
            }
            bare.push_back(referenceFactor());
        }
        if (!lastOurs.ok || (!before.empty() && !lastBefore.ok)) {
            std::printf("%-12s failed: %s\n", autopilot, (!lastOurs.ok ? lastOurs.error : lastBefore.error).c_str());
            ++failures;
            continue;
        }
        const double ref = median(bare);
        if (ref <= 0.0) {
            std::printf("%-12s failed: the reference car did not drive\n", autopilot);
            ++failures;
            continue;
        }
        const std::string combo = "X" + std::to_string(lastOurs.highestCombo);
        if (before.empty()) {
            std::printf("%-12s %10.0f %8s %10s %8s %12.0f %10s\n", autopilot, median(ours), combo.c_str(), "-", "-", ref,
                        "-");
        } else {
            const std::string beforeCombo = "X" + std::to_string(lastBefore.highestCombo);
            std::printf("%-12s %10.0f %8s %10.0f %8s %12.0f %10.2f\n", autopilot, median(ours), combo.c_str(),
                        median(theirs), beforeCombo.c_str(), ref, median(ours) / median(theirs));
        }
    }
    return failures == 0 ? 0 : 1;
}
