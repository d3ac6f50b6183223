#pragma once
// The game's mixer: a few car voices, a pool of clip voices and the master
// volume, summed into interleaved stereo float frames. The main thread
// publishes parameters and queues clips; render() runs on the audio thread
// (or on the main thread when a run is recorded) and takes no lock and makes
// no allocation: everything it touches is sized when the mixer is made.

#include "engine/audio/CarVoice.h"
#include "engine/audio/Mailbox.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace cs {

// True while the calling thread mixes (inside AudioMixer::render); tests
// count the allocations made there, which must be none.
bool insideAudioMixer();

// Marks the calling thread as mixing and flushes denormal numbers to zero
// (decaying filters would otherwise slow down a hundredfold), giving the
// thread its own floating-point mode back at the end: a recorded run mixes on
// the main thread, beside the physics.
class MixingScope {
public:
    MixingScope();
    ~MixingScope();
    MixingScope(const MixingScope&) = delete;
    MixingScope& operator=(const MixingScope&) = delete;

private:
    unsigned savedMode_ = 0;
};

class AudioMixer {
public:
    static constexpr int kCarSlots = 4;
    static constexpr int kClipVoices = 16;
    static constexpr int kMaxClips = 32;
    static constexpr int kDefaultSampleRate = 48000;

    explicit AudioMixer(int sampleRate = kDefaultSampleRate);

    int sampleRate() const { return sampleRate_; }
    // Only while nothing renders (before a device starts).
    void setSampleRate(int rate) { sampleRate_ = rate; }

    // Main thread ------------------------------------------------------------
    // A free car slot, or -1 when all are taken.
    int acquireCarSlot();
    // The slot's voice fades out and the slot is free again.
    void releaseCarSlot(int slot);
    void publishCar(int slot, const CarVoiceParams& params);

    // Adds a mono clip made at `rate` samples per second; returns its id (-1
    // when the bank is full). Clips stay until the mixer goes.
    int addClip(const std::string& name, std::vector<float> samples, int rate);
    int findClip(const std::string& name) const;
    // Queues a clip; false when the clip is unknown or the queue is full.
    bool play(int clip, float volume, float pitch = 1.0f, float pan = 0.0f);

    // Master volume 0..1; the output ramps to it within a few milliseconds.
    void setMasterVolume(float volume);
    float masterVolume() const { return masterTarget_.load(std::memory_order_relaxed); }

    // Audio thread -----------------------------------------------------------
    // Writes `frames` interleaved stereo frames in -1..1.
    void render(float* out, int frames);

private:
    struct Clip {
        std::string name;
        std::vector<float> samples;
        float rate = 48000.0f;
    };
    struct PlayCommand {
        int clip = -1;
        float volume = 1.0f, pitch = 1.0f, pan = 0.0f;
    };
    struct ClipVoice {
        int clip = -1;  // -1: free
        double position = 0.0;
        float step = 1.0f, left = 0.0f, right = 0.0f;
    };
    struct CarSlot {
        LatestValue<CarVoiceParams> params;
        bool taken = false;  // main thread only
        CarVoice voice;      // audio thread only
    };

    void startClip(const PlayCommand& command);

    int sampleRate_;
    std::array<CarSlot, kCarSlots> cars_;
    std::array<Clip, kMaxClips> clips_;
    std::atomic<int> clipCount_{0};
    SpscQueue<PlayCommand, 64> commands_;
    std::array<ClipVoice, kClipVoices> clipVoices_{};
    std::atomic<float> masterTarget_{1.0f};
    float master_ = 1.0f;  // audio thread
};

}  // namespace cs
