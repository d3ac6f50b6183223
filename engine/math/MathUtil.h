#pragma once
// Small scalar helpers the game's formulas use on top of glm: clamped
// interpolation, stepping toward a target and angle arithmetic in degrees.

#include <algorithm>
#include <cmath>

namespace cs {

// Clamps to 0..1.
inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The game's clamp: lo when x < lo, else hi when x > hi, else x, tested in
// that order. Unlike std::clamp it is defined for lo > hi: lo below lo and hi
// otherwise (the drift tyre schedule relies on that). A NaN x stays NaN.
inline float clampRange(float x, float lo, float hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

// a + (b - a) * t with t clamped to 0..1.
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }

// a + (b - a) * t for any t.
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

// Where v lies between a and b, clamped to 0..1; 0 when a == b.
inline float inverseLerp(float a, float b, float v) {
    if (a == b) return 0.0f;
    return clamp01((v - a) / (b - a));
}

// Moves current toward target by at most maxDelta, never past it.
inline float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + std::copysign(maxDelta, target - current);
}

// Wraps t into 0..length (a saw tooth), for negative t too.
inline float repeat(float t, float length) {
    return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Shortest signed turn from current to target in degrees, in -180..180.
inline float deltaAngle(float current, float target) {
    float delta = repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

// atan2(y, x) in radians for x > 0 (the right half plane), within 3e-7 of
// the true angle (two or three steps of a float near 1): a polynomial in the
// smaller-over-larger ratio instead of the library call, several times
// cheaper, and the same on every C library. atan2Right(±0, x) is ±0 and
// atan2Right(±inf, x) is ±π/2; a NaN stays NaN.
inline float atan2Right(float y, float x) {
    const float ay = std::fabs(y);
    const float a = std::min(ay, x) / std::max(ay, x);
    const float s = a * a;
    // atan(a) / a as a polynomial in a² on 0..1 (a Chebyshev fit), summed in
    // pairs (Estrin) rather than term after term, so that its products do not
    // wait for one another.
    const float s2 = s * s;
    const float s4 = s2 * s2;
    const float p01 = 0.999999881996f - 0.333318126556f * s;
    const float p23 = 0.199669618296f - 0.140032901847f * s;
    const float p45 = 0.0986886545813f - 0.0588297531431f * s;
    const float p67 = 0.0237805185972f - 0.00455979198613f * s;
    float angle = a * ((p01 + p23 * s2) + (p45 + p67 * s2) * s4);
    if (ay > x) angle = 1.57079632679489662f - angle;
    return std::copysign(angle, y);
}

// Interpolates between two angles in degrees along the shorter way round;
// t is clamped to 0..1.
inline float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

}  // namespace cs
