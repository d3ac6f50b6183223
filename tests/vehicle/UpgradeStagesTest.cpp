// Upgrades a player feels: on the car's new save, one part at a time, every
// stage against the stage below it, in straight full-throttle runs from rest
// and 100-0 km/h stops on flat asphalt. Each stage must be measurably better
// at what its part upgrades and no worse at the rest.

#include "support/CarRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace cs::testing {
namespace {

struct Figures {
    float to100 = -1.0f;       // s from rest, -1 when not reached
    float from80to160 = -1.0f; // s, -1 when 160 km/h is not reached
    float top = 0.0f;          // highest forward speed of the run, km/h
    float stop = -1.0f;        // 100-0 km/h, m
    bool drove = false, stopped = false;  // which runs were made
    bool toTop = false;                   // the drive ran until the speed settled
};

// What one run sets on the car's new save: a stage per part (the others stay
// as the new save has them).
using Stages = std::vector<std::pair<std::string, int>>;

// A full-throttle run from rest, the engine already running, until the
// speed has settled (less than 0.3 km/h gained in 4 s: a gear change costs
// a moment) or 80 s have passed, or, without toTop, until 160 km/h; then,
// when asked, a 100-0 km/h stop.
Figures measure(const std::string& code, const Stages& stages, bool drive, bool toTop, bool stop) {
    Figures f;
    auto save = [&](CarRig& rig) {
        rig.stockSave(code);
        for (const auto& [part, stage] : stages) {
            rig.storeElement(code, part + "MAX", 3);
            rig.storeElement(code, part, stage);
        }
    };
    f.drove = drive;
    f.stopped = stop;
    f.toTop = toTop;
    if (drive) {
        CarRig rig;
        save(rig);
        VHX_CarControllerV3& car = rig.spawn(code, glm::vec3(0.0f, 0.0f, -4500.0f));
        car.engineRunning = true;
        car.fuelInput = 1.0f;
        rig.run(0.3f);
        rig.pedals(1.0f, 0.0f);
        constexpr int kWindow = 200;  // 4 s of steps
        float history[kWindow] = {};
        float at80 = -1.0f;
        for (int i = 1; i <= 4000; ++i) {
            rig.frame();
            const float t = static_cast<float>(i) * CarRig::kStep;
            const float kmh = rig.forwardSpeedMs() * 3.6f;
            if (at80 < 0.0f && kmh >= 80.0f) at80 = t;
            if (f.to100 < 0.0f && kmh >= 100.0f) f.to100 = t;
            if (f.from80to160 < 0.0f && kmh >= 160.0f) f.from80to160 = t - at80;
            f.top = std::max(f.top, kmh);
            if (!toTop && f.from80to160 >= 0.0f) break;
            if (i > kWindow && f.top - history[i % kWindow] < 0.3f) break;
            history[i % kWindow] = f.top;
        }
        if (!toTop) f.top = 0.0f;  // not run to its end
    }
    if (stop) {
        CarRig rig;
        save(rig);
        rig.spawn(code, glm::vec3(0.0f, 0.0f, -1000.0f));
        rig.rollAt(100.0f / 3.6f);
        const glm::vec3 start = rig.body().position();
        rig.pedals(0.0f, 1.0f);
        if (rig.runUntil(20.0f, [&] { return rig.forwardSpeedMs() < 0.05f; }) > 0.0f) {
            f.stop = glm::length(rig.body().position() - start);
        }
    }
    return f;
}

enum class Figure { To100, From80To160, Top, Stop };

// Lower is better for times and distances; -1 when not reached or not measured.
float valueOf(const Figures& f, Figure which) {
    switch (which) {
        case Figure::To100: return f.to100;
        case Figure::From80To160: return f.from80to160;
        case Figure::Top: return f.top > 0.0f ? f.top : -1.0f;
        case Figure::Stop: return f.stop;
    }
    return -1.0f;
}
bool lowerIsBetter(Figure which) { return which != Figure::Top; }
const char* nameOf(Figure which) {
    switch (which) {
        case Figure::To100: return "0-100 km/h";
        case Figure::From80To160: return "80-160 km/h";
        case Figure::Top: return "top speed";
        case Figure::Stop: return "100-0 km/h";
    }
    return "";
}
// Share by which a figure improved from one stage to the next (negative: worse).
float gainOf(const Figures& below, const Figures& at, Figure which) {
    const float a = valueOf(below, which), b = valueOf(at, which);
    return lowerIsBetter(which) ? (a - b) / a : (b - a) / a;
}

// A stage must improve at least one of the figures its part upgrades by half
// a percent or more, and leave every figure no worse than one percent. A
// car held by its tyres gains no acceleration from more power or less mass:
// there the engine shows at the top, the weight in the stop. Longer gearing
// gains no top speed where the engine's power holds it: there the
// transmission's shorter shifts show in the acceleration.
struct PartAims {
    const char* part;
    std::vector<Figure> upgrades;
    bool drive, toTop, stop;  // which runs it needs
};
const PartAims kParts[] = {
    {"ENGINE", {Figure::Top, Figure::From80To160}, true, true, false},
    {"TURBO", {Figure::From80To160, Figure::To100, Figure::Top}, true, true, false},
    {"TRANSMISSION", {Figure::Top, Figure::To100, Figure::From80To160}, true, true, false},  // gearing and shift time
    {"BRAKES", {Figure::Stop}, false, false, true},
    {"WEIGHT", {Figure::Stop, Figure::From80To160, Figure::To100}, true, false, true},
};

// Compares the figures both runs measured.
void expectBetter(const std::vector<Figure>& upgrades, const Figures& below, const Figures& at,
                  const std::string& what) {
    float best = -1.0f;
    std::string tried;
    for (Figure f : upgrades) {
        if (valueOf(below, f) < 0.0f || valueOf(at, f) < 0.0f) continue;
        best = std::max(best, gainOf(below, at, f));
        tried += std::string(" ") + nameOf(f);
    }
    EXPECT_GE(best, 0.005f) << what << ": not measurably better at any of" << tried;
    for (Figure f : {Figure::To100, Figure::From80To160, Figure::Top, Figure::Stop}) {
        const float a = valueOf(below, f), b = valueOf(at, f);
        if (a < 0.0f || !(f == Figure::Stop ? at.stopped : at.drove)) continue;
        // Reached below, so a better car reaches it too.
        if (b < 0.0f && !(f == Figure::Top && !at.toTop)) {
            ADD_FAILURE() << what << ": " << nameOf(f) << " not reached";
            continue;
        }
        if (b < 0.0f) continue;
        EXPECT_GE(gainOf(below, at, f), -0.01f) << what << ": " << nameOf(f) << " worse, " << a << " -> " << b;
    }
}

void print(const std::string& car, const char* what, const Figures& f) {
    std::printf("[ measured ] %-5s %-14s 0-100 %5.2f s, 80-160 %5.2f s, top %5.1f km/h, 100-0 %4.1f m\n", car.c_str(),
                what, f.to100, f.from80to160, f.top, f.stop);
}

std::vector<std::string> catalogueCodes() {
    std::vector<std::string> codes;
    for (const CarEntry& c : loadCarCatalogue(defaultDataRoot() / "cars.json")) codes.push_back(c.code);
    return codes;
}

class UpgradeStages : public ::testing::TestWithParam<std::string> {};

// Every stage of every part of every car against the stage below it, and
// the car with stage 3 of all five parts against the new save.
TEST_P(UpgradeStages, EveryStageIsBetterAtWhatItUpgradesAndNoWorseElsewhere) {
    const std::string car = GetParam();
    // Stage 0 of every part but the turbo is the new save itself; some cars
    // come with a turbo stage, so the turbo starts from its own stage 0.
    const Figures stock = measure(car, {}, true, true, true);
    print(car, "new save", stock);
    const bool factoryTurbo = catalogueCar(car).factoryTurbo != 0;
    for (const PartAims& aims : kParts) {
        const bool ownZero = factoryTurbo && std::string(aims.part) == "TURBO";
        Figures below = ownZero ? measure(car, {{aims.part, 0}}, aims.drive, aims.toTop, aims.stop) : stock;
        for (int stage = 1; stage <= 3; ++stage) {
            const Figures at = measure(car, {{aims.part, stage}}, aims.drive, aims.toTop, aims.stop);
            const std::string what = std::string(aims.part) + " " + std::to_string(stage);
            expectBetter(aims.upgrades, below, at,
                         car + " " + aims.part + " " + std::to_string(stage - 1) + "->" + std::to_string(stage));
            print(car, what.c_str(), at);
            below = at;
        }
    }
    Stages all;
    for (const PartAims& aims : kParts) all.emplace_back(aims.part, 3);
    const Figures full = measure(car, all, true, true, true);
    print(car, "all stage 3", full);
    expectBetter({Figure::To100, Figure::From80To160, Figure::Top, Figure::Stop}, stock, full,
                 car + " all parts at stage 3");
}

INSTANTIATE_TEST_SUITE_P(Cars, UpgradeStages, ::testing::ValuesIn(catalogueCodes()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
}  // namespace cs::testing
