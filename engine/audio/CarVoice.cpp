#include "engine/audio/CarVoice.h"

#include <algorithm>
#include <cmath>

namespace cs {

using namespace dsp;

std::optional<EngineLayout> engineLayoutNamed(std::string_view name) {
    struct Named {
        std::string_view name;
        EngineLayout layout;
    };
    // firingsPerRev, unevenness, exhaust resonance, rasp
    static constexpr Named kLayouts[] = {
        {"I3", {1.5f, 0.22f, 380.0f, 1.1f}},  {"I4", {2.0f, 0.06f, 430.0f, 1.0f}},
        {"I5", {2.5f, 0.20f, 360.0f, 1.0f}},  {"I6", {3.0f, 0.03f, 520.0f, 0.8f}},
        {"V6", {3.0f, 0.14f, 340.0f, 1.0f}},  {"V8", {4.0f, 0.34f, 190.0f, 1.2f}},
        {"V10", {5.0f, 0.12f, 620.0f, 0.9f}}, {"V12", {6.0f, 0.02f, 760.0f, 0.7f}},
        {"F4", {2.0f, 0.30f, 260.0f, 1.1f}},  {"F6", {3.0f, 0.10f, 480.0f, 0.9f}},
        {"R2", {2.0f, 0.0f, 900.0f, 1.4f}},   {"R3", {3.0f, 0.0f, 1000.0f, 1.3f}},
    };
    for (const Named& n : kLayouts) {
        if (n.name == name) return n.layout;
    }
    return std::nullopt;
}

namespace {

float approach(float value, float target, float coeff) { return value + (target - value) * coeff; }

float wrap01(float x) { return x - std::floor(x); }

}  // namespace

float CarVoice::engineSample(const CarVoiceParams& p, float sampleRate) {
    // The harmonic stack of the firing frequency by the sine recurrence.
    const float theta = kTwoPi * phase_;
    const float s1 = std::sin(theta);
    const float c2 = 2.0f * std::cos(theta);
    float prev = 0.0f, cur = s1, tone = 0.0f;
    for (int n = 0; n < harmonics_; ++n) {
        tone += amps_[n] * cur;
        const float next = c2 * cur - prev;
        prev = cur;
        cur = next;
    }
    // Uneven firing: a beat once per engine cycle.
    tone *= 1.0f + beat_ * std::sin(kTwoPi * cyclePhase_);
    // Combustion rasp: band noise in a sharp burst after each firing.
    const float since = 1.0f - phase_;
    const float burst = since * since * since * since;
    float x = tone + rasp_.band(noise_.next()) * burst * noiseGain_;
    // Overrun pops.
    if (pop_ > 1e-4f) {
        x += noise_.next() * pop_ * 1.6f;
        pop_ *= 0.992f;
    }
    x *= fire_;
    const float y = softClip(drive_ * x) / std::sqrt(drive_);
    const float out = tone2_.process(tone1_.process(y));

    phase_ += firingHz_ / sampleRate;
    cyclePhase_ = wrap01(cyclePhase_ + cycleHz_ / sampleRate);
    if (phase_ >= 1.0f) {
        phase_ -= std::floor(phase_);
        // A firing: the limiter drops some of them, a closed throttle at high
        // revs spits the odd pop.
        fire_ = 1.0f;
        if (p.limiter && noise_.unit() < 0.55f) fire_ = 0.2f;
        if (load_ < 0.05f && rpm_ > 0.55f * p.maxRpm && noise_.unit() < 0.03f) pop_ = 0.5f;
    }
    return out;
}

void CarVoice::renderChunk(const CarVoiceParams& p, float sampleRate, float* out, int frames) {
    const float dt = static_cast<float>(frames) / sampleRate;
    if (p.active && !lastActive_ && gain_ < 1e-5f) {
        // A new car in this slot: start from rest, and take its event
        // counters as they stand (no hit from before it was heard).
        const uint32_t seed = noise_.state;
        reset();
        noise_.state = seed;
        for (std::size_t i = 0; i < wheels_.size(); ++i) wheels_[i].noise = Noise(0x51ED27u * static_cast<uint32_t>(i + 3));
    }
    lastActive_ = p.active;
    if (!serialsKnown_) {
        blowSerial_ = p.blowSerial;
        purgeSerial_ = p.purgeSerial;
        shiftSerial_ = p.shiftSerial;
        impactSerial_ = p.impactSerial;
        serialsKnown_ = true;
    }
    gain_ = approach(gain_, p.active ? std::max(0.0f, p.gain) : 0.0f, smoothing(0.03f, dt));
    if (!p.active && gain_ < 1e-5f) {
        gain_ = 0.0f;
        return;
    }
    float targetLeft, targetRight;
    panGains(p.pan, targetLeft, targetRight);
    const float panK = smoothing(0.03f, dt);
    left_ = approach(left_, targetLeft, panK);
    right_ = approach(right_, targetRight, panK);

    // Engine values for this chunk.
    const float maxRpm = std::max(1000.0f, p.maxRpm);
    const bool cranking = p.starter > 0.0f && p.engineGain <= 0.0f;
    const float targetRpm = cranking ? 240.0f : std::max(0.0f, p.rpm);
    rpm_ = approach(rpm_, targetRpm, smoothing(0.012f, dt));
    const float loadTarget = std::clamp(p.load, 0.0f, 1.0f);
    load_ = approach(load_, loadTarget, smoothing(loadTarget > load_ ? 0.02f : 0.04f, dt));
    const float engineTarget = cranking ? 0.45f * p.starter : std::clamp(p.engineGain, 0.0f, 1.0f);
    engineGain_ = approach(engineGain_, engineTarget, smoothing(0.03f, dt));
    starter_ = approach(starter_, cranking ? 1.0f : 0.0f, smoothing(0.02f, dt));
    const EngineLayout& layout = p.layout;
    firingHz_ = rpm_ / 60.0f * layout.firingsPerRev;
    cycleHz_ = rpm_ / 120.0f;
    const float revs = std::clamp(rpm_ / maxRpm, 0.0f, 1.2f);
    harmonics_ = firingHz_ > 1.0f ? std::min(kHarmonics, static_cast<int>(0.42f * sampleRate / firingHz_)) : 0;
    const float brightness = 1.55f - 0.85f * load_ - 0.25f * revs;
    float sum = 0.0f;
    for (int n = 0; n < harmonics_; ++n) {
        const float f = firingHz_ * static_cast<float>(n + 1);
        const float d = (f - layout.resonanceHz) / (0.6f * layout.resonanceHz);
        float a = std::pow(static_cast<float>(n + 1), -brightness) * (1.0f + 1.2f * std::exp(-d * d));
        // Fade the top harmonics out before they would fold over.
        if (f > 0.3f * sampleRate) a *= std::max(0.0f, (0.42f * sampleRate - f) / (0.12f * sampleRate));
        amps_[n] = a;
        sum += a;
    }
    if (sum > 0.0f) {
        // The fundamental carries the pitch: keep it the strongest partial.
        const float norm = 0.8f / sum;
        for (int n = 0; n < harmonics_; ++n) amps_[n] *= norm;
    }
    beat_ = layout.unevenness;
    noiseGain_ = (0.12f + 0.55f * load_) * layout.rasp;
    drive_ = 1.0f + 3.0f * load_ + 0.8f * revs;
    rasp_.set(1400.0f + 1800.0f * revs, 1.2f, sampleRate);
    const float cutoff = 600.0f + 4200.0f * load_ + 2400.0f * revs;
    tone1_.setCutoff(cutoff, sampleRate);
    tone2_.setCutoff(cutoff * 1.5f, sampleRate);
    const float engineLevel = engineGain_ * (0.45f + 0.4f * load_ + 0.25f * revs);

    // Forced induction and the gearbox.
    turbo_ = approach(turbo_, std::clamp(p.turbo, 0.0f, 1.0f), smoothing(0.06f, dt));
    nitrous_ = approach(nitrous_, std::clamp(p.nitrous, 0.0f, 1.0f), smoothing(0.04f, dt));
    if (p.blowSerial != blowSerial_) {
        blowSerial_ = p.blowSerial;
        blowEnv_ = std::clamp(p.blowGain, 0.0f, 1.0f);
        blowTime_ = 0.0f;
    }
    if (p.purgeSerial != purgeSerial_) {
        purgeSerial_ = p.purgeSerial;
        purgeEnv_ = 1.0f;
    }
    if (p.shiftSerial != shiftSerial_) {
        shiftSerial_ = p.shiftSerial;
        clunkEnv_ = 1.0f;
        clunkPhase_ = 0.0f;
    }
    if (p.impactSerial != impactSerial_) {
        impactSerial_ = p.impactSerial;
        const float strength = std::clamp(p.impactStrength, 0.0f, 1.0f);
        if (strength >= impactEnv_ * 0.7f) {
            impactEnv_ = strength;
            impactTime_ = 0.0f;
            impactPhase_ = 0.0f;
            crash_ = p.impactCrash;
        }
    }
    const float whistleHz = 1900.0f + 6200.0f * turbo_;
    whistleNoise_.set(whistleHz * 1.08f, 14.0f, sampleRate);
    const float whistleLevel = 0.07f * turbo_ * turbo_;
    hissBand_.set(5200.0f, 0.8f, sampleRate);
    purgeBand_.set(3000.0f, 0.9f, sampleRate);

    // Body noises.
    wind_ = approach(wind_, std::clamp(p.wind, 0.0f, 1.0f), smoothing(0.15f, dt));
    road_ = approach(road_, std::clamp(p.road, 0.0f, 1.0f), smoothing(0.1f, dt));
    brake_ = approach(brake_, std::clamp(p.brake, 0.0f, 1.0f), smoothing(0.05f, dt));
    if (noise_.unit() < dt * 3.0f) gustTarget_ = noise_.unit();
    gust_ = approach(gust_, gustTarget_, smoothing(0.4f, dt));
    windLow_.set(220.0f + 22.0f * p.speed, 0.7f, sampleRate);
    windBand_.set(900.0f + 10.0f * p.speed, 2.0f, sampleRate);
    roadLow_.set(180.0f + 4.0f * p.speed, 0.8f, sampleRate);
    brakeHigh_.set(2800.0f, 0.7f, sampleRate);
    if (impactEnv_ > 1e-4f) {
        thudLow_.set(180.0f, 0.9f, sampleRate);
        crunchBand_.set(2400.0f, 1.1f, sampleRate);
        ringA_.set(1730.0f, 30.0f, sampleRate);
        ringB_.set(3170.0f, 40.0f, sampleRate);
    }

    // Wheels.
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        Wheel& w = wheels_[i];
        const WheelVoiceParams& wp = p.wheels[i];
        const float squealTarget = std::clamp(wp.squeal, 0.0f, 1.0f);
        w.squeal = approach(w.squeal, squealTarget, smoothing(squealTarget > w.squeal ? 0.03f : 0.06f, dt));
        w.pitch = approach(w.pitch, std::clamp(wp.squealPitch, 0.0f, 1.0f), smoothing(0.1f, dt));
        w.rumble = approach(w.rumble, std::clamp(wp.rumble, 0.0f, 1.0f), smoothing(0.05f, dt));
        w.judder = approach(w.judder, std::clamp(wp.judder, 0.0f, 1.0f), smoothing(0.03f, dt));
        if (w.noise.unit() < dt * 12.0f) w.wobbleTarget = w.noise.next();
        w.wobble = approach(w.wobble, w.wobbleTarget, smoothing(0.08f, dt));
        const float f1 = (640.0f + 420.0f * w.pitch) * (1.0f + 0.045f * w.wobble);
        w.squealA.set(f1, 16.0f, sampleRate);
        w.squealB.set(f1 * 1.49f, 20.0f, sampleRate);
        w.rumbleLow.set(95.0f + 2.5f * p.speed, 0.9f, sampleRate);
        w.judderBody.set(65.0f, 3.5f, sampleRate);
        float l, r;
        panGains(wp.pan, l, r);
        w.left = approach(w.left, l, panK);
        w.right = approach(w.right, r, panK);
    }

    const float invRate = 1.0f / sampleRate;
    const float blowDecay = std::exp(-invRate / 0.2f);
    const float purgeDecay = std::exp(-invRate / 0.12f);
    const float clunkDecay = std::exp(-invRate / 0.025f);
    for (int f = 0; f < frames; ++f) {
        float body = 0.0f;
        if (harmonics_ > 0 && engineLevel > 1e-5f) body += engineLevel * engineSample(p, sampleRate);
        if (starter_ > 1e-3f) {
            // Starter motor: a whine pulsed by the compression strokes.
            starterPhase_ = wrap01(starterPhase_ + 1150.0f * invRate);
            body += starter_ * 0.06f * std::sin(kTwoPi * starterPhase_) * (0.7f + 0.3f * std::sin(kTwoPi * cyclePhase_));
        }
        if (whistleLevel > 1e-6f) {
            whistlePhase_ = wrap01(whistlePhase_ + whistleHz * invRate);
            body += whistleLevel * (0.7f * std::sin(kTwoPi * whistlePhase_) + 1.2f * whistleNoise_.band(noise_.next()));
        }
        if (blowEnv_ > 1e-4f) {
            // Blow-off: a hiss falling in pitch with a flutter.
            const float centre = 900.0f + 2600.0f * std::exp(-blowTime_ / 0.12f);
            if ((f & 7) == 0) blowBand_.set(centre, 1.4f, sampleRate);
            const float flutter = blowTime_ > 0.06f ? 1.0f - 0.55f * (0.5f + 0.5f * std::sin(kTwoPi * 21.0f * blowTime_)) : 1.0f;
            body += 0.5f * blowEnv_ * flutter * blowBand_.band(noise_.next());
            blowEnv_ *= blowDecay;
            blowTime_ += invRate;
        }
        if (nitrous_ > 1e-4f) body += 0.16f * nitrous_ * hissBand_.band(noise_.next());
        if (purgeEnv_ > 1e-4f) {
            body += 0.3f * purgeEnv_ * purgeBand_.band(noise_.next());
            purgeEnv_ *= purgeDecay;
        }
        if (clunkEnv_ > 1e-4f) {
            clunkPhase_ = wrap01(clunkPhase_ + 150.0f * invRate);
            body += 0.16f * clunkEnv_ * (std::sin(kTwoPi * clunkPhase_) + 0.5f * noise_.next() * clunkEnv_);
            clunkEnv_ *= clunkDecay;
        }
        if (wind_ > 1e-4f) {
            const float n = noise_.next();
            body += wind_ * (0.5f + 0.3f * gust_) * (0.7f * windLow_.low(n) + 0.35f * windBand_.band(n));
        }
        if (road_ > 1e-4f) body += 0.35f * road_ * roadLow_.low(noise_.next());
        if (brake_ > 1e-4f) body += 0.18f * brake_ * brakeHigh_.high(noise_.next());
        if (impactEnv_ > 1e-4f) {
            const float t = impactTime_;
            const float thudHz = 55.0f + 45.0f * std::exp(-t / 0.03f);
            impactPhase_ = wrap01(impactPhase_ + thudHz * invRate);
            const float thudEnv = std::exp(-t / 0.11f);
            float hit = thudEnv * (0.9f * std::sin(kTwoPi * impactPhase_) + 0.8f * thudLow_.low(noise_.next()));
            if (crash_) {
                // A crunch: crackling bursts of breaking and bending, metal ringing.
                const float crackle = noise_.unit() < 0.02f ? 6.0f : 1.0f;
                const float n = noise_.next() * crackle * std::exp(-t / 0.3f);
                hit += 0.9f * crunchBand_.band(n) + 0.5f * (ringA_.band(n) + ringB_.band(n)) * 4.0f;
            }
            body += impactEnv_ * hit;
            impactTime_ += invRate;
            if (t > 1.5f) impactEnv_ = 0.0f;
        }

        float left = body * left_, right = body * right_;
        for (Wheel& w : wheels_) {
            float tyre = 0.0f;
            if (w.squeal > 1e-4f) {
                const float n = w.noise.next();
                tyre += w.squeal * (3.2f * w.squealA.band(n) + 1.6f * w.squealB.band(n));
            }
            if (w.rumble > 1e-4f) tyre += 0.55f * w.rumble * w.rumbleLow.low(w.noise.next()) * (1.0f + 0.5f * w.wobble);
            if (w.judder > 1e-4f) {
                w.judderPhase += std::max(0.0f, p.wheels[static_cast<std::size_t>(&w - wheels_.data())].judderRate) * invRate;
                float kick = 0.0f;
                if (w.judderPhase >= 1.0f) {
                    w.judderPhase -= std::floor(w.judderPhase);
                    kick = 1.0f;
                }
                tyre += 0.9f * w.judder * w.judderBody.band(kick * 6.0f + 0.05f * w.noise.next());
            }
            left += tyre * w.left;
            right += tyre * w.right;
        }
        out[2 * f] += gain_ * left;
        out[2 * f + 1] += gain_ * right;
    }
}

}  // namespace cs
