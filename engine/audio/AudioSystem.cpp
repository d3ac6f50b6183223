#include "engine/audio/AudioSystem.h"

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

constexpr int kBlock = 1024;  // frames mixed at a time when recording

// A short tick: a bright, fast-decaying tone with a touch of noise.
std::vector<float> makeClick(int rate) {
    const int n = rate * 40 / 1000;
    std::vector<float> s(static_cast<std::size_t>(n));
    dsp::Noise noise(77);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float env = std::exp(-t / 0.006f);
        s[static_cast<std::size_t>(i)] =
            0.35f * env * (std::sin(dsp::kTwoPi * 2300.0f * t) + 0.5f * std::sin(dsp::kTwoPi * 3900.0f * t)) +
            0.15f * std::exp(-t / 0.0015f) * noise.next();
    }
    return s;
}

// A purchase: a coin-like two-note chime, bell partials on each note.
std::vector<float> makePurchase(int rate) {
    const int n = rate * 900 / 1000;
    std::vector<float> s(static_cast<std::size_t>(n));
    const struct {
        float start, hz;
    } notes[] = {{0.0f, 1318.5f}, {0.09f, 1975.5f}};
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        float x = 0.0f;
        for (const auto& note : notes) {
            const float u = t - note.start;
            if (u < 0.0f) continue;
            const float env = std::min(1.0f, u / 0.002f) * std::exp(-u / 0.22f);
            x += env * (std::sin(dsp::kTwoPi * note.hz * u) + 0.4f * std::sin(dsp::kTwoPi * note.hz * 2.76f * u) * std::exp(-u / 0.08f) +
                        0.2f * std::sin(dsp::kTwoPi * note.hz * 5.4f * u) * std::exp(-u / 0.04f));
        }
        s[static_cast<std::size_t>(i)] = 0.22f * x;
    }
    return s;
}

}  // namespace

AudioSystem::AudioSystem(Engine& engine) : EngineSystem(engine) {
    const int rate = mixer_.sampleRate();
    clickClip_ = mixer_.addClip("ui/click", makeClick(rate), rate);
    purchaseClip_ = mixer_.addClip("ui/purchase", makePurchase(rate), rate);
}

AudioSystem::~AudioSystem() {
    device_.reset();  // the callback stops before the mixer goes
    std::string error;
    if (!finishRecording(&error)) engine_.log().error("The sound recording failed: " + error);
}

bool AudioSystem::openDevice() {
    if (device_) return true;
    if (deviceFailed_) return false;
    std::string error;
    // A recorded run mixes on the main thread; the card plays what it wrote.
    if (wav_.isOpen() && !ring_) ring_ = std::make_unique<FrameRing>(static_cast<std::size_t>(mixer_.sampleRate() / 4));
    device_ = AudioDevice::open(mixer_, wav_.isOpen() ? ring_.get() : nullptr, &error);
    if (!device_) {
        deviceFailed_ = true;
        engine_.log().warning("No sound device (" + (error.empty() ? std::string("unknown reason") : error) +
                              "); the game runs without sound");
        return false;
    }
    engine_.log().debug("Sound device open: " + device_->driverName() + ", " + std::to_string(device_->sampleRate()) +
                        " Hz, " + std::to_string(device_->bufferFrames()) + " frames per buffer");
    return true;
}

bool AudioSystem::startRecording(const std::filesystem::path& file, std::string* error) {
    if (device_ && !ring_) {
        // Mixing moves to the main thread: the card plays the recording's frames.
        device_.reset();
        deviceFailed_ = false;
        if (!wav_.open(file, mixer_.sampleRate(), error)) return false;
        openDevice();
    } else if (!wav_.open(file, mixer_.sampleRate(), error)) {
        return false;
    }
    buffer_.assign(2 * kBlock, 0.0f);
    recordedSeconds_ = 0.0;
    return true;
}

bool AudioSystem::finishRecording(std::string* error) { return wav_.close(error); }

void AudioSystem::play(UiSound sound) {
    if (!listening()) return;
    mixer_.play(sound == UiSound::Click ? clickClip_ : purchaseClip_, sound == UiSound::Click ? 0.6f : 0.8f);
}

void AudioSystem::listenerMix(const glm::vec3& world, float& gain, float& pan) const {
    gain = 1.0f;
    pan = 0.0f;
    // The renderer's main camera; headless runs have no renderer, so the
    // first active camera of the scene is the ear there.
    const Camera* camera = Camera::main();
    if (!camera) {
        if (!listener_ || !listener_->object().activeInHierarchy() || !listener_->enabled()) {
            listener_ = engine_.findObjectOfType<Camera>();
        }
        camera = listener_.get();
    }
    if (!camera) return;
    const Transform& t = camera->transform();
    const glm::vec3 to = world - t.position();
    const float distance = glm::length(to);
    // Full loudness up to a chase camera's distance, then about 1/d.
    constexpr float kNear = 7.0f;
    gain = distance <= kNear ? 1.0f : kNear / distance;
    if (distance > 0.5f) pan = 0.85f * glm::dot(to / distance, t.right());
}

void AudioSystem::renderInStep(double seconds) {
    if (!wav_.isOpen()) return;
    // The file holds the recorded time rounded to whole samples, so it never
    // drifts from the game's clock however many frames there are.
    recordedSeconds_ += std::max(0.0, seconds);
    const int64_t target = std::llround(recordedSeconds_ * mixer_.sampleRate());
    int64_t frames = target - wav_.framesWritten();
    while (frames > 0) {
        const int n = static_cast<int>(std::min<int64_t>(frames, kBlock));
        mixer_.render(buffer_.data(), n);
        if (!wav_.write(buffer_.data(), n)) {
            std::string error;
            wav_.close(&error);
            engine_.log().error("The sound recording stopped: " + wav_.path().string() + " could not be written");
            return;
        }
        if (ring_ && device_) ring_->push(buffer_.data(), n);
        frames -= n;
    }
}

void AudioSystem::endFrame() {
    mixer_.setMasterVolume(engine_.platform().masterVolume);
    renderInStep(engine_.time().unscaledDeltaTime);
}

}  // namespace cs
