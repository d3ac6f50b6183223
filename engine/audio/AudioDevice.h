#pragma once
// The sound card, through SDL: a stereo float stream whose callback thread
// asks the mixer for frames, or plays frames the main thread has already
// mixed (a recorded run mixes in step with the game and plays what it wrote).

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cs {

class AudioMixer;

// Frames mixed on the main thread, waiting for the device. One writer, one
// reader, fixed size; the reader plays silence when it runs dry.
class FrameRing {
public:
    explicit FrameRing(std::size_t frames);
    // Writer: keeps what fits.
    void push(const float* frames, int count);
    // Reader: fills `count` frames, silence past what is there.
    void pop(float* frames, int count);

private:
    std::vector<float> data_;  // interleaved stereo, a power-of-two number of frames
    std::size_t mask_;
    std::atomic<std::size_t> head_{0}, tail_{0};
};

class AudioDevice {
public:
    // Opens the default output device playing `mixer` (or `ring` when given).
    // Null with a reason when there is none or it fails.
    static std::unique_ptr<AudioDevice> open(AudioMixer& mixer, FrameRing* ring, std::string* error);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    int sampleRate() const { return sampleRate_; }
    int bufferFrames() const { return bufferFrames_; }
    const std::string& driverName() const { return driver_; }
    // Callbacks run so far (tests see the audio thread at work).
    uint64_t callbacks() const { return callbacks_.load(std::memory_order_relaxed); }

private:
    AudioDevice() = default;
    static void callback(void* self, unsigned char* stream, int bytes);

    AudioMixer* mixer_ = nullptr;
    FrameRing* ring_ = nullptr;
    unsigned device_ = 0;
    int sampleRate_ = 0;
    int bufferFrames_ = 0;
    std::string driver_;
    std::atomic<uint64_t> callbacks_{0};
};

}  // namespace cs
