#pragma once
// The engine's clocks. Time scale and physics step length are global to the
// context and survive scene loads.

#include <cstdint>

namespace cs {

struct Time {
    // Seconds of the current frame, scaled by timeScale; inside a physics step
    // it reads the step length instead.
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    // Physics step length in seconds, default 0.02.
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    // A frame never advances game time by more than this (seconds), so a
    // stall does not cause an avalanche of physics steps.
    float maximumDeltaTime = 1.0f / 3.0f;
    double time = 0.0;          // scaled seconds since start
    double unscaledTime = 0.0;  // real seconds since start
    double fixedTime = 0.0;     // scaled seconds of physics steps done
    int64_t frameCount = 0;
    int targetFrameRate = -1;  // frames per second a window run aims at; -1 = as fast as allowed
    bool inFixedStep = false;
};

}  // namespace cs
