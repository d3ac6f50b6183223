#pragma once
// Small sound building blocks for the synthesised voices: a noise source,
// one-pole and state-variable filters, smoothing and panning. Plain value
// types with no allocation, meant for the audio thread.

#include <cmath>
#include <cstdint>

namespace cs::dsp {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

// White noise in [-1, 1), xorshift: cheap and the same on every run.
struct Noise {
    uint32_t state = 0x9E3779B9u;
    Noise(uint32_t seed = 0x9E3779B9u) : state(seed ? seed : 1u) {}
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<int32_t>(state)) * 4.6566129e-10f;
    }
    // Uniform in [0, 1).
    float unit() { return (next() + 1.0f) * 0.5f; }
};

// Coefficient of a one-pole smoother that covers 63% of a step in `seconds`
// when applied every `dt` seconds.
// (1 - e^-x by its Padé form while x is small, as it is per chunk.)
inline float smoothing(float seconds, float dt) {
    if (seconds <= 0.0f) return 1.0f;
    const float x = dt / seconds;
    return x < 0.1f ? x / (1.0f + 0.5f * x + x * x / 12.0f) : 1.0f - std::exp(-x);
}

struct OnePoleLowpass {
    float y = 0.0f;
    float a = 1.0f;
    void setCutoff(float hz, float sampleRate) { a = 1.0f - std::exp(-kTwoPi * hz / sampleRate); }
    float process(float x) {
        y += a * (x - y);
        return y;
    }
};

// State-variable filter (trapezoidal form): low, band and high outputs of one
// input, stable at any cutoff below Nyquist.
struct Svf {
    float ic1 = 0.0f, ic2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
    void set(float hz, float q, float sampleRate) {
        const float limit = 0.49f * sampleRate;
        const float g = std::tan(kPi * (hz < limit ? hz : limit) / sampleRate);
        k = 1.0f / q;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // Band-pass with a gain of one at the centre.
    float band(float x) { return k * step(x).band; }
    float low(float x) { return step(x).low; }
    float high(float x) {
        const Out o = step(x);
        return x - k * o.band - o.low;
    }

private:
    struct Out {
        float band, low;
    };
    Out step(float x) {
        const float v3 = x - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        return {v1, v2};
    }
};

// Whole cycles dropped from a phase that is never negative.
inline float wrapPhase(float x) { return x - static_cast<float>(static_cast<int32_t>(x)); }

// sin(2π · cycles), good to a few millionths, for oscillators: several times
// cheaper than std::sin.
inline float sinCycles(float cycles) {
    // The nearest whole number without a library call: -0.5 .. 0.5 remains.
    const float shifted = cycles + 0.5f;
    int32_t whole = static_cast<int32_t>(shifted);
    if (static_cast<float>(whole) > shifted) --whole;
    const float t = cycles - static_cast<float>(whole);
    float y = kTwoPi * t;                           // -π .. π
    if (y > 0.5f * kPi) y = kPi - y;
    else if (y < -0.5f * kPi) y = -kPi - y;
    const float y2 = y * y;
    return y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f)))));
}
inline float cosCycles(float cycles) { return sinCycles(cycles + 0.25f); }

// A soft saturation close to tanh, cheap and bounded by ±1.
inline float softClip(float x) {
    if (x > 3.0f) return 1.0f;
    if (x < -3.0f) return -1.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Equal-power stereo gains for a pan of -1 (left) .. 1 (right).
inline void panGains(float pan, float& left, float& right) {
    const float p = (pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan) * 0.25f * kPi + 0.25f * kPi;
    left = std::cos(p);
    right = std::sin(p);
}

}  // namespace cs::dsp
