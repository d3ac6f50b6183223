#pragma once
// The engine's sound: the mixer, the sound card (window runs), the recording
// of a run to a WAV file, the master volume and the listener. Headless runs
// open no device and mix nothing unless a recording is asked for.
//
// Every frame, after the scene's late updates, the master volume
// (Platform::masterVolume) goes to the mixer; a recorded run then mixes the
// frame's real duration of sound on the spot, so the file follows game time
// frame by frame whatever the speed the run goes at.

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/WavWriter.h"
#include "engine/core/EngineSystem.h"

#include "engine/core/Ref.h"

#include <glm/vec3.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cs {

enum class UiSound { Click, Purchase };

class Camera;

class AudioSystem : public EngineSystem {
public:
    explicit AudioSystem(Engine& engine);
    ~AudioSystem() override;

    AudioMixer& mixer() { return mixer_; }

    // Opens the default sound card. Without one (or when it fails) the game
    // runs silent and says so once in the log.
    bool openDevice();
    bool deviceOpen() const { return device_ != nullptr; }
    AudioDevice* device() { return device_.get(); }

    // Records the mixed sound of the run from now on (16-bit stereo PCM).
    bool startRecording(const std::filesystem::path& file, std::string* error);
    // Completes the file; false with a reason when it could not be written.
    bool finishRecording(std::string* error);
    bool recording() const { return wav_.isOpen(); }

    // Somebody hears the mix (a device or a recording): sound sources only
    // do their work then.
    bool listening() const { return device_ != nullptr || wav_.isOpen(); }

    void play(UiSound sound);

    // Loudness and stereo position of a world point for the listener (the
    // camera the scene is drawn through): gain 1 at a chase camera's
    // distance, falling off further away; pan -1 left .. 1 right.
    void listenerMix(const glm::vec3& world, float& gain, float& pan) const;

    // Mixes `seconds` of sound into the recording now (the frame's share).
    void renderInStep(double seconds);

    void endFrame() override;

private:
    AudioMixer mixer_;
    std::unique_ptr<FrameRing> ring_;
    std::unique_ptr<AudioDevice> device_;
    bool deviceFailed_ = false;
    WavWriter wav_;
    std::vector<float> buffer_;
    double recordedSeconds_ = 0.0;
    int clickClip_ = -1, purchaseClip_ = -1;
    mutable Ref<Camera> listener_;  // the camera heard through when no renderer names one
};

}  // namespace cs
