// Garage start-up on a real save file: the first start (save creation and
// migration), a start with an existing save, and one committed money write.

#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/prefs/SqlitePreferences.h"
#include "store/PlayerValues.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Garage {
    fs::path dir = fs::temp_directory_path() / ("cs-bench-garage-" + std::to_string(::getpid()));
    std::unique_ptr<cs::SqlitePreferences> prefs;
    std::unique_ptr<cs::Engine> engine;
    Garage() {
        fs::remove_all(dir);
        prefs = cs::openSqlitePreferences(dir);
        engine = std::make_unique<cs::Engine>();
        engine->log().consoleEnabled = false;
        engine->setPreferences(prefs.get());
        cs::registerContent(*engine, cs::defaultDataRoot());
    }
    ~Garage() {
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

}  // namespace

BENCHMARK_MAIN();
