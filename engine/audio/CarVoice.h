#pragma once
// The synthesised sounds of one car, made on the audio thread from the
// values the game publishes once per frame (CarVoiceParams): the engine note
// from rpm, load and the engine layout, turbo whistle and blow-off, nitrous
// hiss, per-wheel tyre squeal, rumble and kerb judder, wind and road noise,
// brake hiss, gear-change clunks and impacts. No clips: every sound is
// computed sample by sample, so every car and every state has its own.

#include "engine/audio/Dsp.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cs {

// How an engine fires: the number of firings per crankshaft turn, how uneven
// the firing is (a cross-plane V8 burbles, an inline six is smooth), and
// where its exhaust resonates.
struct EngineLayout {
    float firingsPerRev = 2.0f;   // cylinders / 2 for a four-stroke; rotors for a rotary
    float unevenness = 0.05f;     // depth of the once-per-cycle beat, 0..0.5
    float resonanceHz = 420.0f;   // exhaust formant
    float rasp = 1.0f;            // combustion noise
};

// Layouts by catalogue name: "I3", "I4", "I5", "I6", "V6", "V8", "V10",
// "V12", "F4", "F6" (flat, boxer), "R2", "R3" (rotary); nothing for others.
std::optional<EngineLayout> engineLayoutNamed(std::string_view name);

struct WheelVoiceParams {
    float squeal = 0.0f;       // 0 below the slip threshold .. 1
    float squealPitch = 0.0f;  // 0..1, rises with slip
    float rumble = 0.0f;       // loose surface under a rolling wheel, 0..1
    float judder = 0.0f;       // kerb under a rolling wheel, 0..1
    float judderRate = 0.0f;   // bumps per second
    float pan = 0.0f;          // -1 left .. 1 right, from the listener
};

struct CarVoiceParams {
    bool active = false;
    EngineLayout layout;
    // Engine.
    float rpm = 0.0f;
    float maxRpm = 7000.0f;
    float load = 0.0f;          // 0 coasting .. 1 full throttle against the wheels
    float engineGain = 0.0f;    // 0 when the engine is off
    bool limiter = false;       // the rev limiter cuts the fuel now
    float starter = 0.0f;       // 0..1 while cranking
    // Forced induction.
    float turbo = 0.0f;         // boost / full boost, 0..1
    uint32_t blowSerial = 0;    // changes once per blow-off
    float blowGain = 0.0f;
    float nitrous = 0.0f;       // 0..1 while it burns
    uint32_t purgeSerial = 0;   // changes when the nitrous stops
    uint32_t shiftSerial = 0;   // changes once per gear change
    // Tyres, body.
    std::array<WheelVoiceParams, 4> wheels{};
    float wind = 0.0f;          // 0..1
    float road = 0.0f;          // rolling noise, 0..1
    float speed = 0.0f;         // m/s, colours the wind
    float brake = 0.0f;         // brake hiss, 0..1
    uint32_t impactSerial = 0;  // changes once per hit
    float impactStrength = 0.0f;  // 0..1
    bool impactCrash = false;     // a crunch rather than a thud
    // Listener.
    float gain = 1.0f;          // distance loudness
    float pan = 0.0f;           // -1 left .. 1 right
};

class CarVoice {
public:
    static constexpr int kChunk = 64;       // frames between parameter updates
    static constexpr int kHarmonics = 16;   // of the firing frequency

    // Adds `frames` (at most kChunk) stereo frames into `out` (interleaved).
    void renderChunk(const CarVoiceParams& p, float sampleRate, float* out, int frames);
    // True once the voice has faded out after its car went away.
    bool silent() const { return gain_ < 1e-5f && !lastActive_; }
    // Forgets all state (a new car in the slot).
    void reset() { *this = CarVoice{}; }

private:
    struct Wheel {
        float squeal = 0.0f, pitch = 0.0f, rumble = 0.0f, judder = 0.0f;
        float wobble = 0.0f, wobbleTarget = 0.0f;
        float judderPhase = 0.0f;
        float left = 0.7f, right = 0.7f;
        dsp::Svf squealA, squealB, rumbleLow, judderBody;
        dsp::Noise noise;
    };

    float engineSample(const CarVoiceParams& p, float invRate);

    bool lastActive_ = false;
    float configuredRate_ = 0.0f;
    // Smoothed values.
    float gain_ = 0.0f, left_ = 0.7f, right_ = 0.7f;
    float rpm_ = 0.0f, load_ = 0.0f, engineGain_ = 0.0f, starter_ = 0.0f;
    float turbo_ = 0.0f, nitrous_ = 0.0f, wind_ = 0.0f, road_ = 0.0f, brake_ = 0.0f;
    // Engine state.
    float phase_ = 0.0f, cyclePhase_ = 0.0f;
    // One rotating phasor per harmonic (re, im) and its turn per sample.
    float amps_[kHarmonics] = {}, re_[kHarmonics] = {}, im_[kHarmonics] = {}, turnRe_[kHarmonics] = {},
          turnIm_[kHarmonics] = {};
    int harmonics_ = 0;
    float firingHz_ = 0.0f, cycleHz_ = 0.0f, drive_ = 1.0f, driveMakeup_ = 1.0f, noiseGain_ = 0.0f, beat_ = 0.0f, fire_ = 1.0f;
    float pop_ = 0.0f;
    dsp::Svf rasp_;
    dsp::OnePoleLowpass tone1_, tone2_;
    float starterPhase_ = 0.0f;
    // Turbo, blow-off, nitrous, shift clunk.
    float whistlePhase_ = 0.0f;
    dsp::Svf whistleNoise_;
    uint32_t blowSerial_ = 0, purgeSerial_ = 0, shiftSerial_ = 0, impactSerial_ = 0;
    bool serialsKnown_ = false;
    float blowEnv_ = 0.0f, blowTime_ = 0.0f;
    dsp::Svf blowBand_;
    float purgeEnv_ = 0.0f;
    dsp::Svf hissBand_, purgeBand_;
    float clunkEnv_ = 0.0f, clunkPhase_ = 0.0f;
    // Body noises.
    dsp::Svf windLow_, windBand_, roadLow_, brakeHigh_;
    float gust_ = 0.0f, gustTarget_ = 0.0f;
    // Impact.
    float impactEnv_ = 0.0f, impactPhase_ = 0.0f, sweep_ = 0.0f, thud_ = 0.0f, crunch_ = 0.0f;
    bool crash_ = false;
    dsp::Svf thudLow_, crunchBand_, ringA_, ringB_;
    std::array<Wheel, 4> wheels_{};
    dsp::Noise noise_{0x1234567u};
};

}  // namespace cs
