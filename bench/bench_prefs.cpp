// Costs of the on-disk preferences store: a single committed write (one
// fsync of the WAL), a batch of 650 writes in one Transaction (one commit),
// and opening an existing store (file checks, quick_check, WAL setup).

#include "bench/support/BenchTempDir.h"
#include "engine/prefs/SqlitePreferences.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A store of its own in a fresh directory.
struct TempDir : cs::BenchTempDir {
    TempDir() : cs::BenchTempDir("prefs") {}
};

constexpr int kBatch = 650;

std::vector<std::string> batchKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kBatch; ++i) keys.push_back("garage.part." + std::to_string(i));
    return keys;
}

void writeBatch(cs::Preferences& prefs, const std::vector<std::string>& keys, int round) {
    cs::Preferences::Transaction t(prefs);
    for (int i = 0; i < kBatch; ++i) {
        if (i % 2 == 0) {
            prefs.setInt(keys[i], round + i);
        } else {
            prefs.setString(keys[i], "tuned-" + std::to_string(round));
        }
    }
    t.commit();
}

void BM_SetStringCommitted(benchmark::State& state) {
    TempDir dir;
    auto prefs = cs::openSqlitePreferences(dir.path);
    int n = 0;
    for (auto _ : state) prefs->setString("player.name", "driver-" + std::to_string(n++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetStringCommitted)->Unit(benchmark::kMicrosecond);

void BM_Transaction650Writes(benchmark::State& state) {
    TempDir dir;
    auto prefs = cs::openSqlitePreferences(dir.path);
    const auto keys = batchKeys();
    int round = 0;
    for (auto _ : state) writeBatch(*prefs, keys, round++);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Transaction650Writes)->Unit(benchmark::kMicrosecond);

void BM_OpenExisting(benchmark::State& state) {
    TempDir dir;
    writeBatch(*cs::openSqlitePreferences(dir.path), batchKeys(), 0);
    for (auto _ : state) {
        cs::OpenReport report;
        auto prefs = cs::openSqlitePreferences(dir.path, &report);
        if (report.outcome != cs::OpenOutcome::Opened) state.SkipWithError("store was not opened as is");
        state.PauseTiming();  // closing is not part of opening
        prefs.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenExisting)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
