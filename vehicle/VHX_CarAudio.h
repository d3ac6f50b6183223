#pragma once
// The car's sounds, on the car's root beside its controller. Every frame it
// reads what the car does (engine speed and load, gear changes, rev limiter,
// turbo and nitrous, each wheel's slip and surface, speed, brakes) and the
// hits of the body, turns them into the values of one synthesised car voice
// and publishes them to the engine's mixer, placed for the listening camera.
// The showroom model only idles. Nothing is done when nobody listens
// (headless runs without a recording).

#include "engine/audio/CarVoice.h"
#include "engine/core/Component.h"

#include <cstdint>
#include <string>

namespace cs {

class AudioSystem;
class VHX_CarControllerV3;

class VHX_CarAudio : public Component {
public:
    EngineLayout layout;       // the car's engine, from the catalogue
    bool showroomIdle = false; // a garage model: the engine idles, nothing else

    // Hits softer than this change in the body's speed make no sound (m/s).
    static constexpr float kMinimumImpact = 0.8f;
    // From this change in speed on a hit is a crunch rather than a thud (m/s).
    static constexpr float kCrashImpact = 7.0f;

    // The values published last (tests read what the mixer was told).
    const CarVoiceParams& published() const { return params_; }

    // Kinds of ground as the tyres sound on them.
    enum class Surface { Grip, Loose, Kerb };
    static Surface surfaceNamed(const std::string& material);

    void onDisable() override;
    void onDestroy() override;
    void lateUpdate() override;
    void onCollisionEnter(const Collision& collision) override;

private:
    void drivingValues(VHX_CarControllerV3& car, AudioSystem& audio);
    void idleValues(VHX_CarControllerV3& car);
    void release();

    int slot_ = -1;
    AudioSystem* audio_ = nullptr;
    CarVoiceParams params_;
    bool wasChanging_ = false;
    bool nitrousOn_ = false;
    float lastGas_ = 0.0f;
    float spool_ = 0.0f;      // turbo shaft speed, 0..1
    float lastSpool_ = 0.0f;
    float idleWobble_ = 0.0f;
    float pendingImpact_ = 0.0f;  // strongest hit since the last frame
    bool pendingCrash_ = false;
};

}  // namespace cs
