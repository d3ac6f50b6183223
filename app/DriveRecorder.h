#pragma once
// Follows the player's car after every physics step: the figures of each
// drift chain (points, highest combo, wall taps, duration), how long a slide
// was held, spins, and, when asked for, a telemetry file with one JSON line
// per physics step that players and tuners plot and tests read instead of
// guessing from the end state.

#include "engine/core/EngineSystem.h"
#include "engine/core/Ref.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cs {

class VHX_CarControllerV3;

struct DriftChainFigures {
    float points = 0.0f;        // the chain's points when it ended (unrounded)
    int highestCombo = 0;       // the highest combo factor reached
    int wallTaps = 0;           // times the wall-tap multiplier switched on
    float durationS = 0.0f;     // first point to the last drifting step
    bool paid = false;          // false: still open when the run ended
};

struct DriftFigures {
    // Longest unbroken stretch with a body slip of 20–45° at 35 km/h or more.
    float longestHoldS = 0.0f;
    float maxSlipDeg = 0.0f;    // largest body slip at 35 km/h or more
    int spins = 0;              // slides past 100° of body slip above 15 km/h
    int highestCombo = 0;
    std::vector<DriftChainFigures> chains;
};

// Body slip angle in degrees: the direction of travel seen from the car,
// positive when the car moves toward its right; 0 below 1 m/s.
float bodySlipDegrees(const VHX_CarControllerV3& car);

class DriveRecorder : public EngineSystem {
public:
    explicit DriveRecorder(Engine& engine) : EngineSystem(engine) {}
    ~DriveRecorder() override;

    // Writes telemetry lines to path from now on; false (and why) when the
    // file cannot be opened.
    bool openTelemetry(const std::filesystem::path& path, std::string* error);
    // The car to follow (null: none). A new car starts new figures only for
    // the hold; chains of an earlier car stay in the list.
    void follow(VHX_CarControllerV3* car);

    void afterPhysicsStep() override;

    // The figures so far, with a chain still open at the end listed unpaid.
    DriftFigures figures() const;

private:
    void trackChains(const VHX_CarControllerV3& car, double now, float dt);
    void writeLine(const VHX_CarControllerV3& car, double now);

    Ref<VHX_CarControllerV3> car_;
    std::FILE* telemetry_ = nullptr;
    std::vector<char> buffer_;

    DriftFigures figures_;
    bool chainOpen_ = false;
    DriftChainFigures chain_;
    double chainStart_ = 0.0;
    double lastDrifting_ = 0.0;
    int lastWallTapQ_ = 1;
    float hold_ = 0.0f;
    bool spinning_ = false;
};

}  // namespace cs
