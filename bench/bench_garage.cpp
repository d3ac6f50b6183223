// Garage start-up on a real save file: the first start (save creation and
// migration), a start with an existing save, and one committed money write,
// all inside this process; and a real process start with an existing save
// (`countersteer --headless` for one garage frame: open, check, backup,
// content) beside a bare SQLite program doing the least such a start must
// (open, quick_check, read every key, VACUUM INTO a synced backup), each in a
// process of its own, alternating.

#include "bench/support/ChildProcess.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/prefs/SqlitePreferences.h"
#include "store/PlayerValues.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Times garage start-up and a money write, in this process through a Garage fixture and across
// processes through child programs. A Garage owns a private save directory, the preferences opened
// in it and an engine that uses them; start() loads the garage scene and runs one frame. The
// in-process benchmarks differ in what they do to the save before the timed part. The process
// benchmark shares no state with the fixture: it builds its own save directory with an untimed
// first run, then times pairs of children and reports medians as counters.
struct Garage {
    fs::path dir = fs::temp_directory_path() / ("cs-bench-garage-" + std::to_string(::getpid()));
    std::unique_ptr<cs::SqlitePreferences> prefs;
    std::unique_ptr<cs::Engine> engine;
    Garage() {
        // The name depends only on the process id, so a leftover directory from an earlier process
        // with the same id would otherwise supply an old save.
        fs::remove_all(dir);
        prefs = cs::openSqlitePreferences(dir);
        engine = std::make_unique<cs::Engine>();
        engine->log().consoleEnabled = false;
        engine->setPreferences(prefs.get());
        cs::registerContent(*engine, cs::defaultDataRoot());
    }
    ~Garage() {
        // The engine was given a raw pointer to the preferences, so it goes first. Both are reset
        // by hand because members are destroyed only after this body, which would be after the
        // directory is removed.
        engine.reset();
        prefs.reset();
        fs::remove_all(dir);
    }
    void start() {
        engine->loadSceneNow(cs::kGarageScene);
        engine->frame(1.0f / 60.0f);
    }
};

void BM_FirstStartSaveCreation(benchmark::State& state) {
    Garage g;
    for (auto _ : state) {
        // Emptying the save is kept out of the figure; only the start that refills it is timed.
        state.PauseTiming();
        g.prefs->deleteAll();
        state.ResumeTiming();
        g.start();
    }
    if (g.prefs->keyCount() < 650) state.SkipWithError("the save was not created");
}
BENCHMARK(BM_FirstStartSaveCreation)->Unit(benchmark::kMillisecond);

void BM_GarageStartExistingSave(benchmark::State& state) {
    Garage g;
    // This untimed start creates the save, so each timed one finds it there.
    g.start();
    for (auto _ : state) g.start();
}
BENCHMARK(BM_GarageStartExistingSave)->Unit(benchmark::kMillisecond);

void BM_CommittedMoneyWrite(benchmark::State& state) {
    Garage g;
    g.start();
    for (auto _ : state) cs::PlayerValues::earnMoney(1);
}
BENCHMARK(BM_CommittedMoneyWrite)->Unit(benchmark::kMicrosecond);

// Takes a copy because it sorts. With an even count it returns the upper middle value: 1, 2, 3, 4
// gives index 2, so 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_ProcessStartExistingSave(benchmark::State& state) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // Two levels up from the executable: build/bench/bench_garage leads to build/app/countersteer.
    const fs::path game = self.parent_path().parent_path() / "app" / "countersteer";
    const fs::path bareStart = self.parent_path() / "support" / "bare_save_start";
    if (!fs::exists(bareStart)) {
        state.SkipWithError(("no " + bareStart.string() + " (built with the benchmarks)").c_str());
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("cs-bench-process-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::vector<std::string> start = {game.string(), "--headless", "--scene", cs::kGarageScene, "--seconds",
                                            "0.0167", "--data-dir", dir.string()};
    cs::ChildResult first = cs::runChild(start);  // makes the save
    if (first.exitCode != 0) {
        state.SkipWithError(("the first start failed: " + first.out).c_str());
        return;
    }
    std::vector<double> ours, bare;
    for (auto _ : state) {
        cs::ChildResult r = cs::runChild(start);
        cs::ChildResult b = cs::runChild({bareStart.string(), (dir / "prefs.sqlite3").string()});
        // If either child fails, neither time is kept, so both lists stay the same length.
        if (r.exitCode != 0 || b.exitCode != 0) {
            state.SkipWithError(("a start failed: " + r.out + b.out).c_str());
            break;
        }
        ours.push_back(r.wallMs);
        bare.push_back(b.wallMs);
    }
    fs::remove_all(dir);
    if (ours.empty()) return;
    state.counters["process_ms"] = median(ours);
    state.counters["bare_sqlite_ms"] = median(bare);
    state.counters["ratio"] = median(ours) / median(bare);
    std::printf("process start with an existing save (median of %zu): countersteer %.1f ms, bare SQLite %.1f ms, "
                "ratio %.2f\n",
                ours.size(), median(ours), median(bare), median(ours) / median(bare));
}
// Real time, as the work happens in child processes. The benchmark's own time covers both children
// of a pair; the separate figures are the counters. Nine runs give a true middle value, index 4.
BENCHMARK(BM_ProcessStartExistingSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
