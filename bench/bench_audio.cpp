// The cost of the game's sound.
//
// - Mixing one second of audio (48 kHz stereo) for one car with every sound
//   at once: engine at full load on the limiter, turbo whistle, nitrous,
//   blow-offs, gear clunks and crashes every half second, all four tyres
//   squealing, rumbling and juddering, wind, road and brake noise, in the
//   device's 512-frame callbacks with the values published 60 times a
//   second. The goal is under 1% of one core ("core_percent").
//   Beside it, in the same run, the floor of any synthesiser: one sine
//   oscillator written into the same buffers.
// - The share of a frame: the same headless drive (the donut autopilot on the
//   drift track) with the sound recorded (mixed on the main thread, frame by
//   frame) and without sound, per frame; the difference is what sound costs.
//
//   ./build/rel/bench/bench_audio

#include "app/GameSession.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = cs::AudioMixer::kDefaultSampleRate;
constexpr int kCallback = 512;

cs::CarVoiceParams everything(int frame) {
    cs::CarVoiceParams p;
    p.active = true;
    p.layout = *cs::engineLayoutNamed("V8");
    p.rpm = 6000.0f + 900.0f * std::sin(0.05f * static_cast<float>(frame));
    p.maxRpm = 7000.0f;
    p.load = 1.0f;
    p.engineGain = 0.6f;
    p.limiter = true;
    p.turbo = 1.0f;
    p.nitrous = 1.0f;
    p.blowSerial = p.shiftSerial = p.purgeSerial = p.impactSerial = static_cast<uint32_t>(frame / 30);
    p.blowGain = 1.0f;
    p.impactStrength = 1.0f;
    p.impactCrash = true;
    for (auto& w : p.wheels) w = cs::WheelVoiceParams{1.0f, 0.6f, 1.0f, 1.0f, 25.0f, 0.2f};
    p.wind = p.road = p.brake = 1.0f;
    p.speed = 45.0f;
    return p;
}

// Percent of one core: seconds of work per second of sound, × 100.
double corePercent(const benchmark::State& state, std::chrono::steady_clock::time_point begin) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return 100.0 * seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_MixOneCarEverySound(benchmark::State& state) {
    cs::AudioMixer mixer(kRate);
    const int slot = mixer.acquireCarSlot();
    std::vector<float> buffer(2 * kCallback);
    int frame = 0, untilPublish = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // One second of sound.
        for (int done = 0; done < kRate; done += kCallback) {
            if ((untilPublish -= kCallback) <= 0) {
                mixer.publishCar(slot, everything(frame++));
                untilPublish += kRate / 60;
            }
            mixer.render(buffer.data(), kCallback);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.counters["core_percent"] = corePercent(state, begin);
}
BENCHMARK(BM_MixOneCarEverySound)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one sine oscillator per sample into the same buffers.
void BM_ReferenceOneSine(benchmark::State& state) {
    std::vector<float> buffer(2 * kCallback);
    float phase = 0.0f;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int done = 0; done < kRate; done += kCallback) {
            for (int i = 0; i < kCallback; ++i) {
                const float x = 0.2f * std::sin(6.2831853f * phase);
                phase += 220.0f / kRate;
                if (phase >= 1.0f) phase -= 1.0f;
                buffer[2 * i] = buffer[2 * i + 1] = x;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.counters["core_percent"] = corePercent(state, begin);
}
BENCHMARK(BM_ReferenceOneSine)->Unit(benchmark::kMillisecond)->UseRealTime();

// One headless frame of the donut on the drift track, with or without sound.
void BM_DriftFrame(benchmark::State& state, bool sound) {
    const fs::path dir = fs::temp_directory_path() / ("cs-bench-audio-" + std::to_string(::getpid()) + (sound ? "-on" : "-off"));
    fs::remove_all(dir);
    {
        cs::LaunchOptions o;
        o.headless = true;
        o.dataDir = dir;
        o.scene = "DriftTrack";
        o.autopilot = "donut";
        if (sound) o.recordAudio = dir / "drive.wav";
        cs::GameSession session(o);
        session.engine().log().consoleEnabled = false;
        session.start();
        session.runFrames(180);  // engine started, into the donut
        for (auto _ : state) session.frame();
    }
    fs::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_DriftFrame, without_sound, false)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK_CAPTURE(BM_DriftFrame, with_sound_recorded, true)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
