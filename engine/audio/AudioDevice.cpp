#include "engine/audio/AudioDevice.h"

#include "engine/audio/AudioMixer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace cs {

namespace {
// SDL's record of an audio format, named through the call that fills it in.
template <class F>
struct ObtainedFormat;
template <class R, class Name, class Capture, class Wanted, class Obtained, class Changes>
struct ObtainedFormat<R (*)(Name, Capture, Wanted, Obtained, Changes)> {
    using type = std::remove_pointer_t<Obtained>;
};
using AudioFormat = ObtainedFormat<decltype(&SDL_OpenAudioDevice)>::type;

// The ALSA library prints its own lines on standard error while SDL probes for
// a device (eight of them on a machine without a sound card); SDL's error
// already reaches our one warning. The library is loaded here first and its
// error handler set to one that stays quiet; SDL then opens the same copy.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void quietAlsaLines(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaLibrary() {
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!alsa) return true;  // no ALSA: nothing prints
        using SetHandler = int (*)(AlsaErrorHandler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&quietAlsaLines);
        return true;  // kept loaded: SDL's driver shares it
    }();
    (void)done;
}
}  // namespace

FrameRing::FrameRing(std::size_t frames) {
    std::size_t size = 1;
    while (size < frames) size <<= 1;
    data_.assign(2 * size, 0.0f);
    mask_ = size - 1;
}

void FrameRing::push(const float* frames, int count) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t room = (mask_ + 1) - (head - tail);
    const std::size_t n = std::min<std::size_t>(room, static_cast<std::size_t>(std::max(0, count)));
    for (std::size_t i = 0; i < n; ++i, ++head) {
        data_[2 * (head & mask_)] = frames[2 * i];
        data_[2 * (head & mask_) + 1] = frames[2 * i + 1];
    }
    head_.store(head, std::memory_order_release);
}

void FrameRing::pop(float* frames, int count) {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min<std::size_t>(head - tail, static_cast<std::size_t>(std::max(0, count)));
    for (std::size_t i = 0; i < n; ++i, ++tail) {
        frames[2 * i] = data_[2 * (tail & mask_)];
        frames[2 * i + 1] = data_[2 * (tail & mask_) + 1];
    }
    std::memset(frames + 2 * n, 0, sizeof(float) * 2 * (static_cast<std::size_t>(count) - n));
    tail_.store(tail, std::memory_order_release);
}

std::unique_ptr<AudioDevice> AudioDevice::open(AudioMixer& mixer, FrameRing* ring, std::string* error) {
    silenceAlsaLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioDevice> d(new AudioDevice());
    d->mixer_ = &mixer;
    d->ring_ = ring;
    AudioFormat want{};
    want.freq = mixer.sampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &AudioDevice::callback;
    want.userdata = d.get();
    AudioFormat have{};
    // Frames from the ring were mixed at the mixer's rate: SDL converts them.
    // Otherwise the mixer takes the device's own rate.
    const int changes = ring ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    d->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
    if (d->device_ == 0) {
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    d->sampleRate_ = have.freq;
    d->bufferFrames_ = have.samples;
    if (const char* name = SDL_GetCurrentAudioDriver()) d->driver_ = name;
    if (!ring) mixer.setSampleRate(have.freq);
    SDL_PauseAudioDevice(d->device_, 0);
    return d;
}

AudioDevice::~AudioDevice() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a callback in progress
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::callback(void* self, unsigned char* stream, int bytes) {
    MixingScope scope;
    auto* d = static_cast<AudioDevice*>(self);
    auto* frames = reinterpret_cast<float*>(stream);
    const int count = bytes / static_cast<int>(2 * sizeof(float));
    if (d->ring_) d->ring_->pop(frames, count);
    else d->mixer_->render(frames, count);
    d->callbacks_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace cs
