// Upgrades a player feels: on the car's new save, one part at a time, every
// stage against the stage below it, in straight full-throttle runs from rest
// and 100-0 km/h stops on flat asphalt. Each stage must be measurably better
// at what its part upgrades and no worse at the rest.

#include "support/CarRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace cs::testing {
namespace {

struct Figures {
    float to100 = -1.0f;       // s from rest, -1 when not reached
    float from80to160 = -1.0f; // s, -1 when 160 km/h is not reached
    float top = 0.0f;          // highest forward speed of the run, km/h
    float stop = -1.0f;        // 100-0 km/h, m
};

// A full-throttle run from rest, the engine already running, until the
// speed has settled (less than 0.3 km/h gained in 2 s) or a minute has
// passed; then, when asked, a 100-0 km/h stop.
Figures measure(const std::string& code, const char* part, int stage, bool drive, bool stop) {
    Figures f;
    auto save = [&](CarRig& rig) {
        rig.stockSave(code);
        rig.storeElement(code, std::string(part) + "MAX", 3);
        rig.storeElement(code, part, stage);
    };
    if (drive) {
        CarRig rig;
        save(rig);
        VHX_CarControllerV3& car = rig.spawn(code, glm::vec3(0.0f, 0.0f, -4500.0f));
        car.engineRunning = true;
        car.fuelInput = 1.0f;
        rig.run(0.3f);
        rig.pedals(1.0f, 0.0f);
        constexpr int kWindow = 100;  // 2 s of steps
        float history[kWindow] = {};
        float at80 = -1.0f;
        for (int i = 1; i <= 3000; ++i) {
            rig.frame();
            const float t = static_cast<float>(i) * CarRig::kStep;
            const float kmh = rig.forwardSpeedMs() * 3.6f;
            if (at80 < 0.0f && kmh >= 80.0f) at80 = t;
            if (f.to100 < 0.0f && kmh >= 100.0f) f.to100 = t;
            if (f.from80to160 < 0.0f && kmh >= 160.0f) f.from80to160 = t - at80;
            f.top = std::max(f.top, kmh);
            if (i > kWindow && f.top - history[i % kWindow] < 0.3f) break;
            history[i % kWindow] = f.top;
        }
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
// there the engine shows at the top, the weight in the stop.
struct PartAims {
    const char* part;
    std::vector<Figure> upgrades;
    bool drive, stop;  // which runs it needs
};
const PartAims kParts[] = {
    {"ENGINE", {Figure::Top, Figure::From80To160}, true, false},
    {"TURBO", {Figure::From80To160, Figure::To100}, true, false},
    {"TRANSMISSION", {Figure::Top}, true, false},
    {"BRAKES", {Figure::Stop}, false, true},
    {"WEIGHT", {Figure::Stop, Figure::From80To160, Figure::To100}, true, true},
};

void expectStage(const PartAims& aims, const Figures& below, const Figures& at, const std::string& what) {
    float best = -1.0f;
    std::string tried;
    for (Figure f : aims.upgrades) {
        if (valueOf(below, f) < 0.0f || valueOf(at, f) < 0.0f) continue;
        best = std::max(best, gainOf(below, at, f));
        tried += std::string(" ") + nameOf(f);
    }
    EXPECT_GE(best, 0.005f) << what << ": not measurably better at any of" << tried;
    for (Figure f : {Figure::To100, Figure::From80To160, Figure::Top, Figure::Stop}) {
        const float a = valueOf(below, f), b = valueOf(at, f);
        if (a < 0.0f) continue;
        if (b < 0.0f) {
            // Measured below but not reached here (a run is measured only when the part needs it).
            EXPECT_FALSE(f != Figure::Stop ? aims.drive : aims.stop) << what << ": " << nameOf(f) << " not reached";
            continue;
        }
        EXPECT_GE(gainOf(below, at, f), -0.01f) << what << ": " << nameOf(f) << " worse, " << a << " -> " << b;
    }
}

struct CarRow {
    const char* car;
    bool driveOnly;  // only the parts that drive the car (engine, turbo, transmission)
};

class UpgradeStages : public ::testing::TestWithParam<CarRow> {};

TEST_P(UpgradeStages, EveryStageIsBetterAtWhatItUpgradesAndNoWorseElsewhere) {
    const std::string car = GetParam().car;
    // Stage 0 of every part is the new save itself.
    const Figures stock = measure(car, "ENGINE", 0, true, !GetParam().driveOnly);
    for (const PartAims& aims : kParts) {
        if (GetParam().driveOnly && aims.stop) continue;
        Figures below = stock;
        for (int stage = 1; stage <= 3; ++stage) {
            const Figures at = measure(car, aims.part, stage, aims.drive, aims.stop);
            expectStage(aims, below, at,
                        car + " " + aims.part + " " + std::to_string(stage - 1) + "->" + std::to_string(stage));
            std::printf("[ measured ] %-5s %-12s %d: 0-100 %5.2f s, 80-160 %5.2f s, top %5.1f km/h, 100-0 %4.1f m\n",
                        car.c_str(), aims.part, stage, at.to100, at.from80to160, at.top, at.stop);
            below = at;
        }
    }
}

// The first car a player drives (rear drive) in full; an all-wheel-drive
// turbo car for the parts that drive it (its turbo stages once lost top speed).
INSTANTIATE_TEST_SUITE_P(Cars, UpgradeStages, ::testing::Values(CarRow{"AE86", false}, CarRow{"WRX", true}),
                         [](const ::testing::TestParamInfo<CarRow>& param) { return std::string(param.param.car); });

}  // namespace
}  // namespace cs::testing
