/*
 * Turns queued clip starts and the latest car parameters into finished stereo output. The main
 * thread hands work over through each slot's params, the command queue and two atomics. render()
 * first drains the queue into clip voices, then works chunk by chunk: it sums cars and clips into
 * a scratch buffer, applies the ramped master volume and limits the result. Clips must be added
 * before they can be played, because ids are indices into a bank that only grows.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define CS_AUDIO_FTZ 1
#endif

namespace cs {

namespace {

// A depth rather than a flag, so scopes can nest on one thread; thread_local keeps other threads
// from seeing themselves as mixing.
thread_local int tMixerDepth = 0;

// Keeps the sum inside -1..1 with a soft knee instead of a hard clip.
float limit(float x) {
    const float a = std::fabs(x);
    if (a <= 0.8f) return x;
    // Above 0.8 the excess is measured in knee widths and squeezed towards 1 without reaching it
    // in exact arithmetic: an input of 1.0 gives over = 1 and comes out as 0.9, an input of 1.2
    // gives about 0.933.
    const float over = (a - 0.8f) / 0.2f;
    const float y = 0.8f + 0.2f * over / (1.0f + over);
    return x < 0.0f ? -y : y;
}

}  // namespace

bool insideAudioMixer() { return tMixerDepth > 0; }

MixingScope::MixingScope() {
    ++tMixerDepth;
#ifdef CS_AUDIO_FTZ
    // The old mode must be read before it is changed, since the destructor writes it back whole.
    savedMode_ = _mm_getcsr();
    _mm_setcsr(savedMode_ | 0x8040u);  // flush-to-zero and denormals-are-zero
#endif
}

MixingScope::~MixingScope() {
#ifdef CS_AUDIO_FTZ
    _mm_setcsr(savedMode_);
#endif
    --tMixerDepth;
}

AudioMixer::AudioMixer(int sampleRate) : sampleRate_(sampleRate) {}

int AudioMixer::acquireCarSlot() {
    for (int i = 0; i < kCarSlots; ++i) {
        if (!cars_[static_cast<std::size_t>(i)].taken) {
            cars_[static_cast<std::size_t>(i)].taken = true;
            return i;
        }
    }
    return -1;
}

// Republishes the last parameters with active off, so the voice fades with its own pan and tone.
// The audio thread's voice is left alone. An out-of-range slot is ignored, so the -1 of a failed
// acquire may be passed here.
void AudioMixer::releaseCarSlot(int slot) {
    if (slot < 0 || slot >= kCarSlots) return;
    CarSlot& s = cars_[static_cast<std::size_t>(slot)];
    CarVoiceParams quiet = s.params.back();
    quiet.active = false;
    s.params.publish(quiet);
    s.taken = false;
}

void AudioMixer::publishCar(int slot, const CarVoiceParams& params) {
    if (slot < 0 || slot >= kCarSlots) return;
    cars_[static_cast<std::size_t>(slot)].params.publish(params);
}

int AudioMixer::addClip(const std::string& name, std::vector<float> samples, int rate) {
    const int count = clipCount_.load(std::memory_order_relaxed);
    if (count >= kMaxClips) return -1;
    Clip& c = clips_[static_cast<std::size_t>(count)];
    c.name = name;
    c.samples = std::move(samples);
    c.rate = static_cast<float>(rate);
    // The release store comes after the clip is filled in; render() loads the count with acquire,
    // so a clip below that count is complete when it is read.
    clipCount_.store(count + 1, std::memory_order_release);
    return count;
}

int AudioMixer::findClip(const std::string& name) const {
    const int count = clipCount_.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        if (clips_[static_cast<std::size_t>(i)].name == name) return i;
    }
    return -1;
}

bool AudioMixer::play(int clip, float volume, float pitch, float pan) {
    if (clip < 0 || clip >= clipCount_.load(std::memory_order_relaxed)) return false;
    return commands_.push(PlayCommand{clip, volume, pitch, pan});
}

void AudioMixer::setMasterVolume(float volume) {
    // NaN and infinity become 0, which keeps the ramp in render() from chasing a target it could
    // never reach.
    masterTarget_.store(std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f), std::memory_order_relaxed);
}

void AudioMixer::startClip(const PlayCommand& command) {
    ClipVoice* voice = nullptr;
    for (ClipVoice& v : clipVoices_) {
        if (v.clip < 0) {
            voice = &v;
            break;
        }
    }
    if (!voice) {
        // All busy: the one nearest its end gives way.
        voice = &clipVoices_[0];
        for (ClipVoice& v : clipVoices_) {
            if (v.position > voice->position) voice = &v;
        }
    }
    voice->clip = command.clip;
    voice->position = 0.0;
    // Clip samples to advance per output frame: a 44100 Hz clip at pitch 1 on a 48000 Hz output
    // steps 0.91875. The pitch floor of 0.05 keeps a zero or negative pitch from freezing the
    // voice or running it backwards.
    voice->step = std::max(0.05f, command.pitch) * clips_[static_cast<std::size_t>(command.clip)].rate /
                  static_cast<float>(sampleRate_);
    dsp::panGains(command.pan, voice->left, voice->right);
    voice->left *= command.volume;
    voice->right *= command.volume;
}

void AudioMixer::render(float* out, int frames) {
    MixingScope scope;
    PlayCommand command;
    while (commands_.pop(command)) startClip(command);
    const int clipCount = clipCount_.load(std::memory_order_acquire);
    const float rate = static_cast<float>(sampleRate_);
    const float target = masterTarget_.load(std::memory_order_relaxed);
    const float rampStep = 1.0f / (0.01f * rate);  // full scale in 10 ms

    float mix[2 * CarVoice::kChunk];
    int done = 0;
    while (done < frames) {
        const int n = std::min(CarVoice::kChunk, frames - done);
        std::memset(mix, 0, sizeof(float) * 2 * static_cast<std::size_t>(n));
        for (CarSlot& slot : cars_) {
            const CarVoiceParams& p = slot.params.read();
            // A released slot is still rendered until its voice has faded, then costs nothing.
            if (!p.active && slot.voice.silent()) continue;
            slot.voice.renderChunk(p, rate, mix, n);
        }
        // A voice fed a broken value (NaN, infinity) starts again from rest
        // rather than staying broken in its filters.
        float check = 0.0f;
        // A finite sample times zero adds nothing, while NaN or infinity times zero is NaN and
        // sticks in the sum, so one test covers the whole chunk.
        for (int i = 0; i < 2 * n; ++i) check += mix[i] * 0.0f;
        if (check != 0.0f || !std::isfinite(check)) {
            for (CarSlot& slot : cars_) slot.voice.reset();
            std::memset(mix, 0, sizeof(float) * 2 * static_cast<std::size_t>(n));
        }
        for (ClipVoice& v : clipVoices_) {
            if (v.clip < 0 || v.clip >= clipCount) continue;
            const std::vector<float>& s = clips_[static_cast<std::size_t>(v.clip)].samples;
            for (int f = 0; f < n; ++f) {
                const std::size_t i = static_cast<std::size_t>(v.position);
                // Interpolation needs the sample after this one, so a voice is freed on reaching
                // the last sample; a clip with fewer than two samples ends at once.
                if (i + 1 >= s.size()) {
                    v.clip = -1;
                    break;
                }
                const float frac = static_cast<float>(v.position - static_cast<double>(i));
                const float x = s[i] + (s[i + 1] - s[i]) * frac;
                mix[2 * f] += x * v.left;
                mix[2 * f + 1] += x * v.right;
                v.position += v.step;
            }
        }
        float* o = out + 2 * done;
        for (int f = 0; f < n; ++f) {
            // The min and max stop the ramp exactly on the target, so a volume of 0 really reaches
            // 0. At 48000 Hz a full sweep takes 480 frames.
            if (master_ < target) master_ = std::min(target, master_ + rampStep);
            else if (master_ > target) master_ = std::max(target, master_ - rampStep);
            for (int c = 0; c < 2; ++c) {
                float x = mix[2 * f + c] * master_;
                if (!std::isfinite(x)) x = 0.0f;
                o[2 * f + c] = master_ == 0.0f ? 0.0f : limit(x);
            }
        }
        done += n;
    }
}

}  // namespace cs
