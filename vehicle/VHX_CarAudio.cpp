#include "vehicle/VHX_CarAudio.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_WheelCollider.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace cs {

namespace {

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

VHX_CarAudio::Surface VHX_CarAudio::surfaceNamed(const std::string& material) {
    std::string m;
    for (char c : material) m += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (contains(m, "kerb") || contains(m, "curb")) return Surface::Kerb;
    for (const char* loose : {"grass", "dirt", "sand", "gravel", "mud", "snow", "soil"}) {
        if (contains(m, loose)) return Surface::Loose;
    }
    return Surface::Grip;  // asphalt, concrete and anything unknown
}

void VHX_CarAudio::onDisable() { release(); }

void VHX_CarAudio::onDestroy() { release(); }

void VHX_CarAudio::release() {
    if (slot_ >= 0 && audio_) audio_->mixer().releaseCarSlot(slot_);
    slot_ = -1;
    audio_ = nullptr;
}

void VHX_CarAudio::onCollisionEnter(const Collision& collision) {
    if (showroomIdle || collision.contacts.empty()) return;
    // How hard the hit was: the change of the body's speed the contact made,
    // or the closing speed when the contact reports no impulse.
    const RigidBody* body = object().getComponent<RigidBody>();
    const float mass = body ? std::max(1.0f, body->mass()) : 1000.0f;
    float hardness = glm::length(collision.impulse) / mass;
    if (!(hardness > 0.0f)) hardness = glm::length(collision.relativeVelocity);
    if (!(hardness >= kMinimumImpact) || !std::isfinite(hardness)) return;
    if (hardness > pendingImpact_) pendingImpact_ = hardness;
    if (hardness >= kCrashImpact) pendingCrash_ = true;
}

void VHX_CarAudio::lateUpdate() {
    AudioSystem* audio = engine().findSystem<AudioSystem>();
    if (!audio || !audio->listening()) {
        release();
        pendingImpact_ = 0.0f;
        pendingCrash_ = false;
        return;
    }
    VHX_CarControllerV3* car = object().getComponent<VHX_CarControllerV3>();
    if (!car) return;
    if (slot_ < 0 || audio_ != audio) {
        audio_ = audio;
        slot_ = audio->mixer().acquireCarSlot();
        if (slot_ < 0) return;  // more cars than voices: this one stays quiet
    }
    params_.active = true;
    params_.layout = layout;
    params_.maxRpm = std::max(1000.0f, car->maxEngineRPM > 0.0f ? car->maxEngineRPM : car->menu_maxEngineRPM);
    audio->listenerMix(transform().position(), params_.gain, params_.pan);
    if (showroomIdle) {
        idleValues(*car);
    } else {
        drivingValues(*car, *audio);
    }
    audio->mixer().publishCar(slot_, params_);
}

void VHX_CarAudio::idleValues(VHX_CarControllerV3& car) {
    // A slow, slightly uneven idle, as a warm engine in a showroom.
    const float dt = engine().time().unscaledDeltaTime;
    idleWobble_ += dt * 2.3f;
    if (idleWobble_ > 100.0f) idleWobble_ -= 100.0f;
    params_.rpm = car.minEngineRPM * (0.9f + 0.03f * std::sin(idleWobble_) + 0.015f * std::sin(idleWobble_ * 3.7f));
    params_.load = 0.05f;
    params_.engineGain = 0.5f;
    params_.limiter = false;
    params_.starter = 0.0f;
    params_.turbo = 0.0f;
    params_.nitrous = 0.0f;
    params_.wind = params_.road = params_.brake = params_.speed = 0.0f;
    for (WheelVoiceParams& w : params_.wheels) w = WheelVoiceParams{};
}

void VHX_CarAudio::drivingValues(VHX_CarControllerV3& car, AudioSystem& audio) {
    const VHX_Settings* settings = car.sharedAssets().settings.get();
    const float gas = car._gasInput();

    // Engine: speed, load (throttle against the wheels), start and limiter.
    const bool running = car.fuelInput > 0.25f;
    params_.rpm = car.engineRPM;
    params_.load = running ? gas * (1.0f - 0.5f * clamp01(car.clutchInput)) : 0.0f;
    params_.engineGain = running ? 0.6f : 0.0f;
    params_.limiter = running && car.cutGas;
    params_.starter = car.engineStarting && !running ? 1.0f : 0.0f;

    // A gear change: the clunk as the clutch opens.
    if (car.changingGear && !wasChanging_) ++params_.shiftSerial;
    wasChanging_ = car.changingGear;

    // Turbo: the pressure comes at once in the car's model; the whistle
    // follows the shaft, which spools up over most of a second and runs
    // down faster. Lifting off with the shaft spinning blows off.
    const float boost = car.useTurbo && car.turboPSI > 0.0f ? clamp01(car.turboBoost / car.turboPSI) : 0.0f;
    const float shaftTarget = running ? boost * (0.35f + 0.65f * gas) : 0.0f;
    const float dt = engine().time().deltaTime;
    spool_ += (shaftTarget - spool_) * clamp01(dt / (shaftTarget > spool_ ? 0.7f : 0.35f));
    params_.turbo = spool_;
    if (car.useTurbo && lastGas_ >= 0.6f && gas < 0.2f && lastSpool_ >= 0.5f) {
        ++params_.blowSerial;
        params_.blowGain = lastSpool_;
    }
    lastGas_ = gas;
    lastSpool_ = spool_;

    // Nitrous burns under the same condition as its use; it purges when it stops.
    const bool burning = car.useNOS && car.boostInput > 1.5f && gas >= 0.8f && car.NoS > 5.0f;
    if (nitrousOn_ && !burning) ++params_.purgeSerial;
    nitrousOn_ = burning;
    params_.nitrous = burning ? 1.0f : 0.0f;

    // Body: wind and road noise with speed, brake hiss.
    const RigidBody* body = car.rigid.get();
    const float speed = body ? glm::length(body->velocity()) : car.speed / 3.6f;  // m/s
    params_.speed = speed;
    const float windScale = settings ? settings->maxWindSoundVolume / 0.1f : 1.0f;
    const float brakeScale = settings ? settings->maxBrakeSoundVolume / 0.1f : 1.0f;
    const float windShare = clamp01(speed / 55.0f);
    params_.wind = clamp01(windShare * std::sqrt(windShare) * windScale);
    const float brake = car._brakeInput();
    params_.brake = clamp01(brake * clamp01((speed - 1.0f) / 8.0f) * brakeScale);

    // Tyres, each at its own place for the listener.
    int grounded = 0;
    const Ref<VHX_WheelCollider> wheels[4] = {car.FrontLeftWheelCollider, car.FrontRightWheelCollider,
                                              car.RearLeftWheelCollider, car.RearRightWheelCollider};
    for (int i = 0; i < 4; ++i) {
        WheelVoiceParams& w = params_.wheels[static_cast<std::size_t>(i)];
        w = WheelVoiceParams{};
        VHX_WheelCollider* wheel = wheels[i].get();
        if (!wheel) continue;
        float gain = 1.0f;
        audio.listenerMix(wheel->transform().position(), gain, w.pan);
        if (!wheel->isGrounded) continue;
        ++grounded;
        WheelPhysics& physics = wheel->wheelCollider();
        WheelHit hit;
        physics.getGroundHit(hit);
        const Surface surface = surfaceNamed(hit.material ? hit.material->name : std::string());
        // The tyre's own speed over the ground: a burnout squeals at a standstill.
        const float surfaceSpeed = std::fabs(physics.rpm()) * 0.10472f * physics.radius;
        const float rolling = std::max(speed, surfaceSpeed);
        const float slip = wheel->totalSlip;
        // Squeal starts where the tyre starts to smoke and mark.
        const float threshold = VHX_WheelCollider::startSlipValue;
        const float moving = clamp01((rolling - 0.5f) / 2.0f);
        const float squeal = slip > threshold ? clamp01((slip - threshold) / 0.4f) * moving : 0.0f;
        switch (surface) {
            case Surface::Grip:
                w.squeal = squeal;
                break;
            case Surface::Kerb:
                w.squeal = 0.7f * squeal;
                w.judder = clamp01(rolling / 6.0f);
                w.judderRate = std::min(45.0f, rolling / 0.5f);
                break;
            case Surface::Loose:
                w.rumble = clamp01(rolling / 18.0f + 0.4f * clamp01(slip));
                break;
        }
        w.squealPitch = clamp01((slip - threshold) / 0.8f);
    }
    params_.road = clamp01(speed / 50.0f) * 0.25f * static_cast<float>(grounded);

    // Hits since the last frame.
    if (pendingImpact_ > 0.0f) {
        ++params_.impactSerial;
        params_.impactStrength = clamp01(0.25f + pendingImpact_ / 14.0f);
        params_.impactCrash = pendingCrash_;
        pendingImpact_ = 0.0f;
        pendingCrash_ = false;
    }
}

}  // namespace cs
