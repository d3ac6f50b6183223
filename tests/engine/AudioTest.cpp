// The mixer and the car voice, rendered offline: pitch from rpm, the master
// volume, robustness against bad values, no allocation while mixing, the WAV
// file and the sound card.

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/WavWriter.h"
#include "engine/core/Engine.h"
#include "support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

// Counting allocator of this test binary: every allocation made while a
// thread mixes is counted.
namespace {
// Renders cars through the mixer and measures the samples: pitch, loudness, brightness, bounds. A
// car is heard by acquiring a slot, publishing its parameters to that slot and then rendering; the
// device and audio system tests drive a mixer from a callback thread and from engine frames
// instead. The replaced operators new and delete feed this one counter for the whole process, so
// tests compare readings taken before and after rather than its absolute value. It is atomic
// because the callback thread can add to it too.
std::atomic<long> gMixingAllocations{0};
}

namespace {
void* counted(std::size_t n, std::size_t align) {
    if (cs::insideAudioMixer()) gMixingAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which orThrow would report as out of memory; operator new must
    // give a non-null pointer even for zero bytes.
    if (n == 0) n = 1;
    // malloc already covers alignments up to max_align_t. Beyond that the size is rounded up to a
    // multiple of the alignment, as aligned_alloc expects: 70 bytes at 64 become 128.
    if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (n + align - 1) / align * align);
    return std::malloc(n);
}
void uncounted(void* p) noexcept {
    if (p && cs::insideAudioMixer()) gMixingAllocations.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
void* orThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

// Every form, so that none reaches the sanitizer's own and is freed by ours.
void* operator new(std::size_t n) { return orThrow(counted(n, 0)); }
void* operator new[](std::size_t n) { return orThrow(counted(n, 0)); }
void* operator new(std::size_t n, std::align_val_t a) { return orThrow(counted(n, static_cast<std::size_t>(a))); }
void* operator new[](std::size_t n, std::align_val_t a) { return orThrow(counted(n, static_cast<std::size_t>(a))); }
// The nothrow forms leave out orThrow: they report failure as null, and an exception leaving a
// noexcept function would end the process.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(n, static_cast<std::size_t>(a));
}
// Size and alignment can be ignored in every form below, because malloc and aligned_alloc memory
// both go back through free.
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { uncounted(p); }

namespace cs {
namespace {

using testing::pitchOf;
using testing::rms;

// In the sample counts used below, 480 is 10 ms and 4800 is a tenth of a second.
constexpr int kRate = 48000;

// Everything a car can sound at once.
CarVoiceParams everything(float rpm = 5200.0f) {
    CarVoiceParams p;
    p.active = true;
    p.layout = *engineLayoutNamed("V8");
    p.rpm = rpm;
    p.maxRpm = 7000.0f;
    p.load = 1.0f;
    p.engineGain = 0.6f;
    p.limiter = true;
    p.turbo = 1.0f;
    p.nitrous = 1.0f;
    for (auto& w : p.wheels) w = WheelVoiceParams{1.0f, 0.7f, 1.0f, 1.0f, 30.0f, 0.3f};
    p.wind = p.road = p.brake = 1.0f;
    p.speed = 50.0f;
    return p;
}

// Steady engine only.
CarVoiceParams engineOnly(const char* layout, float rpm, float load = 0.5f) {
    CarVoiceParams p;
    p.active = true;
    p.layout = *engineLayoutNamed(layout);
    p.rpm = rpm;
    p.maxRpm = 8000.0f;
    p.load = load;
    p.engineGain = 0.6f;
    return p;
}

// Interleaved stereo is rendered in blocks of at most 512 frames, and the even samples are
// returned. The mixer carries its state over, so a second call continues the sound where the first
// stopped.
std::vector<float> renderLeft(AudioMixer& mixer, double seconds) {
    std::vector<float> stereo(2 * static_cast<std::size_t>(seconds * mixer.sampleRate()));
    // render counts frames while the buffer holds two floats per frame, hence the doubled offset.
    // Half a second is 24000 frames: 46 full blocks and a last one of 448.
    for (std::size_t done = 0; done < stereo.size() / 2;) {
        const int n = static_cast<int>(std::min<std::size_t>(512, stereo.size() / 2 - done));
        mixer.render(stereo.data() + 2 * done, n);
        done += static_cast<std::size_t>(n);
    }
    std::vector<float> left(stereo.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

TEST(AudioVoice, EngineFundamentalIsTheFiringFrequency) {
    // firing frequency = rpm / 60 × cylinders / 2 (four-stroke); a rotary fires once per rotor and turn
    struct Case {
        const char* layout;
        float rpm;
        float hz;
    } cases[] = {{"I4", 900.0f, 30.0f},  {"I4", 3000.0f, 100.0f}, {"I4", 7500.0f, 250.0f}, {"I6", 4000.0f, 200.0f},
                 {"V8", 2400.0f, 160.0f}, {"V8", 6600.0f, 440.0f}, {"R2", 8400.0f, 280.0f}, {"I5", 3600.0f, 150.0f}};
    // A new mixer per case keeps one engine's sound out of the next. R2 follows the rotary rule:
    // 8400 / 60 · 2 = 280 Hz, twice what the four-stroke formula gives for two.
    for (const Case& c : cases) {
        AudioMixer mixer(kRate);
        const int slot = mixer.acquireCarSlot();
        mixer.publishCar(slot, engineOnly(c.layout, c.rpm));
        const std::vector<float> x = renderLeft(mixer, 0.5);
        const float measured = pitchOf(x, 4800, kRate);
        EXPECT_NEAR(measured, c.hz, 0.02f * c.hz) << c.layout << " at " << c.rpm << " rpm";
    }
}

TEST(AudioVoice, LoadMakesTheEngineLouderAndBrighter) {
    // Only load differs between the two runs. At 5000 rpm the I4 fires at 166.7 Hz, so the band
    // from 1500 Hz up begins at the ninth harmonic and leaves the fundamental out.
    auto measure = [](float load, double& level, double& highShare) {
        AudioMixer mixer(kRate);
        mixer.publishCar(mixer.acquireCarSlot(), engineOnly("I4", 5000.0f, load));
        const std::vector<float> x = renderLeft(mixer, 0.4);
        level = rms(x, 4800, 9600);
        highShare = testing::bandShare(x, 4800, kRate, 1500.0f, 12000.0f);
    };
    double coastLevel, coastHigh, fullLevel, fullHigh;
    measure(0.0f, coastLevel, coastHigh);
    measure(1.0f, fullLevel, fullHigh);
    EXPECT_GT(fullLevel, 1.3 * coastLevel);
    EXPECT_GT(fullHigh, 2.0 * coastHigh);
}

TEST(AudioMixer, MasterVolumeScalesEverythingAndZeroIsSilence) {
    AudioMixer mixer(kRate);
    mixer.publishCar(mixer.acquireCarSlot(), everything());
    const double full = rms(renderLeft(mixer, 0.3), 2400, 9600);
    // Guards the ratios below, which would mean nothing if the reference were silent.
    ASSERT_GT(full, 0.01);

    mixer.setMasterVolume(0.25f);
    std::vector<float> quarter = renderLeft(mixer, 0.3);
    EXPECT_NEAR(rms(quarter, 2400, 9600) / full, 0.25, 0.08);

    mixer.setMasterVolume(0.0f);
    std::vector<float> muted = renderLeft(mixer, 0.3);
    // Within 10 ms the ramp reaches 0 and every sample after it is exactly 0.
    for (std::size_t i = 480; i < muted.size(); ++i) ASSERT_EQ(muted[i], 0.0f) << "sample " << i;

    mixer.setMasterVolume(1.0f);
    EXPECT_GT(rms(renderLeft(mixer, 0.2), 2400, 4800), 0.5 * full);
}

TEST(AudioMixer, StaysBoundedAndFiniteWhateverItIsFed) {
    // A long, wild drive: random values, extreme ones, NaN and infinity now
    // and then. The output is never NaN, never beyond full scale, has no
    // denormal numbers, and is sound again after a bad value.
    AudioMixer mixer(kRate);
    const int slot = mixer.acquireCarSlot();
    dsp::Noise random(99);
    std::vector<float> block(2 * 960);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    long nonZero = 0;
    for (int frame = 0; frame < 50 * 12; ++frame) {  // 12 s at 50 frames per second
        CarVoiceParams p = everything(random.unit() * 12000.0f);
        p.layout = *engineLayoutNamed(random.unit() < 0.5f ? "I4" : "V12");
        p.load = random.unit();
        p.limiter = random.unit() < 0.3f;
        p.speed = random.unit() * 120.0f;
        p.gain = random.unit() * 3.0f;
        // The serial moves on every 25 frames, that is twice a second; in between the same number
        // is published again.
        p.impactSerial = static_cast<uint32_t>(frame / 25);
        p.impactStrength = 1.0f;
        p.impactCrash = true;
        p.blowSerial = static_cast<uint32_t>(frame / 40);
        p.blowGain = 1.0f;
        // The remainders place each bad value early and once more in the second half, for instance
        // NaN at frames 7 and 318, so many good frames follow to show that the sound recovers.
        if (frame % 311 == 7) p.rpm = nan;
        if (frame % 411 == 9) p.wheels[2].squealPitch = inf;
        if (frame % 509 == 3) p.rpm = 1e9f;
        if (frame % 97 == 0) p.active = false;  // the car goes and comes back
        mixer.publishCar(slot, p);
        mixer.render(block.data(), 960);
        for (float x : block) {
            ASSERT_TRUE(std::isfinite(x)) << "frame " << frame;
            ASSERT_LE(std::fabs(x), 1.0f) << "frame " << frame;
            // min() is the smallest normal float, so anything smaller in size but not zero is
            // denormal.
            ASSERT_TRUE(x == 0.0f || std::fabs(x) >= std::numeric_limits<float>::min()) << "denormal in frame " << frame;
            if (x != 0.0f) ++nonZero;
        }
    }
    // The run yields 600 · 960 · 2 = 1152000 samples and more than half must sound; a mixer that
    // stayed silent would pass every check above.
    EXPECT_GT(nonZero, 50L * 12 * 960);  // it was sounding most of the time
}

TEST(AudioMixer, MixingTouchesNoAllocator) {
    // The hook counts: an allocation inside a mixing scope shows.
    {
        const long before = gMixingAllocations.load();
        // Marks this thread as mixing, so the new and the delete that follow count one each.
        // Without this probe a dead hook would make the zero expected below worthless.
        MixingScope scope;
        auto* probe = new int(3);
        delete probe;
        ASSERT_EQ(gMixingAllocations.load() - before, 2);
    }
    AudioMixer mixer(kRate);
    std::vector<float> click(2000, 0.1f);
    const int clip = mixer.addClip("click", click, kRate);
    // Slots are handed out in order from 0, which lets the loop below use i as the slot.
    for (int i = 0; i < AudioMixer::kCarSlots; ++i) ASSERT_EQ(mixer.acquireCarSlot(), i);
    std::vector<float> block(2 * 1024);
    const long before = gMixingAllocations.load();
    for (int frame = 0; frame < 60; ++frame) {
        for (int i = 0; i < AudioMixer::kCarSlots; ++i) {
            CarVoiceParams p = everything(2000.0f + 20.0f * static_cast<float>(frame));
            p.impactSerial = static_cast<uint32_t>(frame);
            p.impactCrash = frame % 2 == 0;
            p.impactStrength = 1.0f;
            p.blowSerial = p.shiftSerial = p.purgeSerial = static_cast<uint32_t>(frame / 3);
            p.blowGain = 1.0f;
            p.active = !(i == 3 && frame % 20 > 15);  // a car goes and comes back
            mixer.publishCar(i, p);
        }
        // The clip is 2000 samples long against a block of 1024, so new plays are requested while
        // earlier ones may still sound.
        for (int k = 0; k < 4; ++k) mixer.play(clip, 0.5f, 0.9f + 0.1f * static_cast<float>(k));
        mixer.render(block.data(), 1024);
    }
    EXPECT_EQ(gMixingAllocations.load() - before, 0);
}

TEST(AudioDevice, TheCallbackThreadMixesWithoutAllocating) {
    // SDL's dummy driver runs a real callback thread without a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioMixer mixer(kRate);
    mixer.publishCar(mixer.acquireCarSlot(), everything());
    std::string error;
    const long before = gMixingAllocations.load();
    std::unique_ptr<AudioDevice> device = AudioDevice::open(mixer, nullptr, &error);
    if (!device) GTEST_SKIP() << "no dummy sound driver: " << error;
    const long opened = gMixingAllocations.load();
    // Waits for ten callbacks but gives up after about two seconds. The parameters are published
    // from this thread while the callback thread mixes.
    for (int i = 0; i < 200 && device->callbacks() < 10; ++i) {
        CarVoiceParams p = everything(3000.0f + 10.0f * static_cast<float>(i));
        p.impactSerial = static_cast<uint32_t>(i);
        mixer.publishCar(0, p);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(device->callbacks(), 10u);
    // Closing the device before the last reading includes its shutdown in the count.
    device.reset();
    EXPECT_EQ(opened - before, 0);
    EXPECT_EQ(gMixingAllocations.load() - before, 0);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioSystem, WithoutASoundCardTheGameRunsSilentAndSaysSoOnce) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Engine engine;
    // Attached before the first attempt, so that its message is captured; the second attempt must
    // fail without logging again.
    LogCapture capture(engine.log());
    AudioSystem& audio = engine.system<AudioSystem>();
    EXPECT_FALSE(audio.openDevice());
    EXPECT_FALSE(audio.openDevice());
    EXPECT_FALSE(audio.listening());
    EXPECT_EQ(capture.count("No sound device"), 1);
    engine.frame(1.0f / 60.0f);  // frames go on
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioSystem, RecordsTheMixInStepWithFrameTime) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cs-audio-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "run.wav";
    {
        Engine engine;
        AudioSystem& audio = engine.system<AudioSystem>();
        std::string error;
        ASSERT_TRUE(audio.startRecording(file, &error)) << error;
        audio.mixer().publishCar(audio.mixer().acquireCarSlot(), engineOnly("I4", 3000.0f));
        // Frame time drives the length of the mix: 48000 / 60 = 800 samples per frame, 72000 in
        // all.
        for (int i = 0; i < 90; ++i) engine.frame(1.0f / 60.0f);  // 1.5 s
        ASSERT_TRUE(audio.finishRecording(&error)) << error;
    }
    const testing::Wav wav = testing::readWav(file);
    EXPECT_EQ(wav.sampleRate, kRate);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_NEAR(static_cast<double>(wav.left.size()), 1.5 * kRate, 1.0);
    EXPECT_NEAR(pitchOf(wav.left, 24000, kRate), 100.0f, 2.0f);

    Engine engine;
    std::string error;
    EXPECT_FALSE(engine.system<AudioSystem>().startRecording(dir / "missing" / "x.wav", &error));
    // The missing folder is never created, so the start fails, and the message has to name the
    // path.
    EXPECT_NE(error.find("missing/x.wav"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cs
