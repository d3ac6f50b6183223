/*
 * Synthesises one car's sound from its parameters: engine, starter, turbo, gas hisses, gearbox,
 * wind, road, impacts and tyres. renderChunk() works at two speeds. Once per chunk it smooths the
 * parameters, starts events whose counters have changed, and sets filters and harmonic levels;
 * then it runs a loop per sound over the samples. engineSample() depends on the values prepared at
 * the start of the same chunk and carries the engine's phase on to the next one. The result is
 * added to the caller's buffer, so several cars can share it.
 */
#include "engine/audio/CarVoice.h"

#include <algorithm>
#include <cmath>

namespace cs {

using namespace dsp;

// A linear search for an exact, case-sensitive match; an unknown name gives nullopt, leaving the
// caller to choose a fallback.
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

// Moves a fraction of the way to the target: 0 stays put, 1 lands on it. Repeated every chunk,
// this gives an exponential glide that hides steps in the published parameters.
float approach(float value, float target, float coeff) { return value + (target - value) * coeff; }

float wrap01(float x) { return wrapPhase(x); }  // phases only grow

}  // namespace

// Makes one engine sample, then advances the phases, so a firing detected here changes the
// strength from the next sample on. It needs amps_, the phasors, the levels and the filters set by
// renderChunk() for this chunk.
float CarVoice::engineSample(const CarVoiceParams& p, float invRate) {
    // The harmonic stack of the firing frequency: each harmonic a phasor
    // turned by its own step (independent, so they go four at a time).
    float tone = 0.0f;
    // Runs over every harmonic, not just the audible ones, to keep a fixed loop length; unused
    // ones have zero amplitude. The old re_ must survive until im_ is computed, hence the
    // temporary.
    for (int n = 0; n < kHarmonics; ++n) {
        tone += amps_[n] * im_[n];
        const float re = re_[n] * turnRe_[n] - im_[n] * turnIm_[n];
        im_[n] = re_[n] * turnIm_[n] + im_[n] * turnRe_[n];
        re_[n] = re;
    }
    // Uneven firing: a beat once per engine cycle.
    tone *= 1.0f + beat_ * sinCycles(cyclePhase_);
    // Combustion rasp: band noise in a sharp burst after each firing.
    const float since = 1.0f - phase_;
    // The phase is 0 just after a firing, so the burst starts at 1 and dies quickly: halfway to
    // the next firing it is 0.5 to the fourth, or 0.0625.
    const float burst = since * since * since * since;
    float x = tone + rasp_.band(noise_.next()) * burst * noiseGain_;
    // Overrun pops: a short crack in the exhaust band.
    if (pop_ > 1e-4f) {
        x += rasp_.band(noise_.next()) * pop_ * 3.0f;
        // The decay is per sample: a pop of 0.6 passes the 1e-4 cut-off after about 576 samples,
        // 12 ms at 48000 Hz.
        pop_ *= 0.985f;
    }
    x *= fire_;
    // More drive pushes the tone further into the clipper for a rougher sound, and the makeup of
    // one over its square root takes back part of the loudness: a drive of 4 is scaled by 0.5.
    const float y = softClip(drive_ * x) * driveMakeup_;
    const float out = tone2_.process(tone1_.process(y));

    phase_ += firingHz_ * invRate;
    cyclePhase_ += cycleHz_ * invRate;
    if (cyclePhase_ >= 1.0f) cyclePhase_ -= 1.0f;
    if (phase_ >= 1.0f) {
        phase_ = wrapPhase(phase_);
        // A firing: the limiter drops some of them, a closed throttle at high
        // revs spits the odd pop.
        // No two combustions are alike: a little strength jitter per firing.
        fire_ = 1.0f + 0.08f * noise_.next();
        if (p.limiter && noise_.unit() < 0.55f) fire_ = 0.2f;
        // Pops need a nearly closed throttle and revs above 60% of the maximum, so above 4800 rpm
        // for an 8000 rpm engine.
        if (load_ < 0.05f && rpm_ > 0.6f * p.maxRpm && noise_.unit() < 0.01f) pop_ = 0.6f;
    }
    return out;
}

// Adds to `out`, which the caller must have cleared or already filled with other voices. `frames`
// must not exceed kChunk, the size of the local buffers below.
void CarVoice::renderChunk(const CarVoiceParams& p, float sampleRate, float* out, int frames) {
    const float dt = static_cast<float>(frames) / sampleRate;
    if (p.active && !lastActive_ && gain_ < 1e-5f) {
        // A new car in this slot: start from rest, and take its event
        // counters as they stand (no hit from before it was heard).
        const uint32_t seed = noise_.state;
        reset();
        noise_.state = seed;
        // Each wheel gets a seed of its own; with equal seeds the four tyres would hiss in unison
        // and sound like one.
        for (std::size_t i = 0; i < wheels_.size(); ++i) wheels_[i].noise = Noise(0x51ED27u * static_cast<uint32_t>(i + 3));
    }
    lastActive_ = p.active;
    // Events are counters compared for inequality: several increments between two chunks trigger a
    // single event, and a counter that wraps round still counts as changed.
    if (!serialsKnown_) {
        blowSerial_ = p.blowSerial;
        purgeSerial_ = p.purgeSerial;
        shiftSerial_ = p.shiftSerial;
        impactSerial_ = p.impactSerial;
        serialsKnown_ = true;
    }
    gain_ = approach(gain_, p.active ? std::max(0.0f, p.gain) : 0.0f, smoothing(0.03f, dt));
    // An exponential fade never quite arrives, so below 1e-5 it is cut to exactly 0 and the chunk
    // is skipped. The same threshold above lets the next car in this slot start from rest; one
    // that arrives earlier continues the fading voice.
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
    // The starter is heard only while the engine itself has no gain. The revs then head for 240
    // rpm, which for two firings per turn is a slow 8 Hz beat.
    const bool cranking = p.starter > 0.0f && p.engineGain <= 0.0f;
    // (A broken value reads as 0; nothing runs past 30000 rpm.)
    const float targetRpm = cranking ? 240.0f : std::min(30000.0f, std::max(0.0f, p.rpm));
    rpm_ = approach(rpm_, targetRpm, smoothing(0.012f, dt));
    const float loadTarget = std::clamp(p.load, 0.0f, 1.0f);
    // Load rises with a shorter time constant than it falls, so opening the throttle bites at once
    // and lifting off trails a little.
    load_ = approach(load_, loadTarget, smoothing(loadTarget > load_ ? 0.02f : 0.04f, dt));
    const float engineTarget = cranking ? 0.45f * p.starter : std::clamp(p.engineGain, 0.0f, 1.0f);
    engineGain_ = approach(engineGain_, engineTarget, smoothing(0.03f, dt));
    starter_ = approach(starter_, cranking ? 1.0f : 0.0f, smoothing(0.02f, dt));
    const EngineLayout& layout = p.layout;
    // At 6000 rpm the shaft turns 100 times a second, so an I4 with 2 firings per turn fires at
    // 200 Hz. The cycle rate is half the shaft rate, 50 Hz here, as a four-stroke cycle takes two
    // turns.
    firingHz_ = rpm_ / 60.0f * layout.firingsPerRev;
    cycleHz_ = rpm_ / 120.0f;
    const float revs = std::clamp(rpm_ / maxRpm, 0.0f, 1.2f);
    // Keeps only harmonics below 0.42 of the sample rate: at 48000 Hz a 3000 Hz firing rate leaves
    // 6. Below 1 Hz there are none, which also avoids dividing by zero at standstill.
    harmonics_ = firingHz_ > 1.0f ? std::min(kHarmonics, static_cast<int>(0.42f * sampleRate / firingHz_)) : 0;
    // This is the roll-off exponent, so a smaller value sounds brighter. It is 1.55 at rest and
    // 0.45 at full load and maximum revs, which lifts the second harmonic from about 0.34 to 0.73
    // of the first.
    const float brightness = 1.55f - 0.85f * load_ - 0.25f * revs;
    float sum = 0.0f;
    for (int n = 0; n < harmonics_; ++n) {
        const float f = firingHz_ * static_cast<float>(n + 1);
        // Distance from the exhaust resonance in units of 60% of its frequency. A harmonic on the
        // resonance is multiplied by 2.2, one a full unit away by about 1.44.
        const float d = (f - layout.resonanceHz) / (0.6f * layout.resonanceHz);
        // Natural logarithms of the harmonic numbers, so the exp below yields the harmonic number
        // to the power of minus brightness without calling pow.
        static constexpr float kLog[kHarmonics] = {0.0f,       0.693147f, 1.098612f, 1.386294f, 1.609438f, 1.791759f,
                                                    1.945910f, 2.079442f, 2.197225f, 2.302585f, 2.397895f, 2.484907f,
                                                    2.564949f, 2.639057f, 2.708050f, 2.772589f};
        float a = std::exp(-brightness * kLog[n]) * (1.0f + 1.2f * std::exp(-d * d));
        // Fade the top harmonics out before they would fold over.
        if (f > 0.3f * sampleRate) a *= std::max(0.0f, (0.42f * sampleRate - f) / (0.12f * sampleRate));
        amps_[n] = a;
        sum += a;
    }
    // engineSample() sums all the harmonics, so levels left from a slower chunk must be cleared.
    for (int n = harmonics_; n < kHarmonics; ++n) amps_[n] = 0.0f;
    if (sum > 0.0f) {
        // Scales the amplitudes to add up to 0.8, so the peak of the stack does not depend on how
        // many harmonics fit.
        const float norm = 0.8f / sum;
        for (int n = 0; n < harmonics_; ++n) amps_[n] *= norm;
    }
    // The phasors start this chunk at the engine's phase, each harmonic at n
    // times it, and turn by n times the firing step per sample.
    {
        // Repeated complex multiplication builds each multiple of the angle from one sine and
        // cosine pair. Starting again from phase_ every chunk keeps the phasors in tune with the
        // firings and stops rounding errors from piling up.
        const float c1 = cosCycles(phase_), s1 = sinCycles(phase_);
        const float step = firingHz_ / sampleRate;
        const float tc = cosCycles(step), ts = sinCycles(step);
        float zr = c1, zi = s1, wr = tc, wi = ts;
        for (int n = 0; n < kHarmonics; ++n) {
            re_[n] = zr;
            im_[n] = zi;
            turnRe_[n] = wr;
            turnIm_[n] = wi;
            const float nzr = zr * c1 - zi * s1, nwr = wr * tc - wi * ts;
            zi = zr * s1 + zi * c1;
            zr = nzr;
            wi = wr * ts + wi * tc;
            wr = nwr;
        }
    }
    beat_ = layout.unevenness;
    noiseGain_ = (0.12f + 0.55f * load_) * layout.rasp;
    drive_ = 1.0f + 3.0f * load_ + 0.8f * revs;
    driveMakeup_ = 1.0f / std::sqrt(drive_);
    const float engineLevel = engineGain_ * (0.3f + 0.6f * load_ + 0.25f * revs);
    // The same test gates the engine loop further down; if the two differed, that loop could run
    // on filters that were not set for this chunk.
    if (harmonics_ > 0 && engineLevel > 1e-5f) {
        rasp_.set(1400.0f + 1800.0f * revs, 1.2f, sampleRate);
        const float cutoff = 600.0f + 4200.0f * load_ + 2400.0f * revs;
        tone1_.setCutoff(cutoff, sampleRate);
        tone2_.setCutoff(cutoff * 1.5f, sampleRate);
    }

    // Forced induction and the gearbox.
    turbo_ = approach(turbo_, std::clamp(p.turbo, 0.0f, 1.0f), smoothing(0.06f, dt));
    nitrous_ = approach(nitrous_, std::clamp(p.nitrous, 0.0f, 1.0f), smoothing(0.04f, dt));
    if (p.blowSerial != blowSerial_) {
        blowSerial_ = p.blowSerial;
        // The strength is taken once, at the trigger; blowTime_ then counts seconds since the
        // release and drives the pitch fall and the flutter.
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
        // A weaker hit does not cut off a stronger one still sounding: during a hit of 0.8, a new
        // one needs at least 0.56. Its counter has been consumed by then, so it is dropped, not
        // delayed.
        if (strength >= impactEnv_ * 0.7f) {
            impactEnv_ = strength;
            impactPhase_ = 0.0f;
            sweep_ = thud_ = 1.0f;
            crunch_ = p.impactCrash ? 1.0f : 0.0f;
            crash_ = p.impactCrash;
        }
    }
    const float whistleHz = 1900.0f + 6200.0f * turbo_;
    // Squaring keeps the whistle faint until the turbo is well up: half boost gives a quarter of
    // the full level.
    const float whistleLevel = 0.045f * turbo_ * turbo_;
    if (whistleLevel > 1e-6f) whistleNoise_.set(whistleHz * 1.08f, 14.0f, sampleRate);
    // These filters depend on the sample rate alone, so they are set on first use and again only
    // if the rate changes.
    if (configuredRate_ != sampleRate) {
        // Filters at fixed frequencies.
        configuredRate_ = sampleRate;
        hissBand_.set(5200.0f, 0.8f, sampleRate);
        purgeBand_.set(3000.0f, 0.9f, sampleRate);
        brakeHigh_.set(2800.0f, 0.7f, sampleRate);
        thudLow_.set(180.0f, 0.9f, sampleRate);
        crunchBand_.set(2400.0f, 1.1f, sampleRate);
        ringA_.set(1730.0f, 30.0f, sampleRate);
        ringB_.set(3170.0f, 40.0f, sampleRate);
        for (Wheel& w : wheels_) w.judderBody.set(65.0f, 3.5f, sampleRate);
    }

    // Body noises.
    wind_ = approach(wind_, std::clamp(p.wind, 0.0f, 1.0f), smoothing(0.15f, dt));
    road_ = approach(road_, std::clamp(p.road, 0.0f, 1.0f), smoothing(0.1f, dt));
    brake_ = approach(brake_, std::clamp(p.brake, 0.0f, 1.0f), smoothing(0.05f, dt));
    // The chance grows with the chunk's length, so gusts change about three times a second
    // whatever the chunk size. The tyre wobble below works the same way at about twelve.
    if (noise_.unit() < dt * 3.0f) gustTarget_ = noise_.unit();
    gust_ = approach(gust_, gustTarget_, smoothing(0.4f, dt));
    // Filters are retuned only while their sound is above the level at which its loop runs.
    if (wind_ > 1e-4f) {
        windLow_.set(220.0f + 22.0f * p.speed, 0.7f, sampleRate);
        windBand_.set(900.0f + 10.0f * p.speed, 2.0f, sampleRate);
    }
    if (road_ > 1e-4f) roadLow_.set(180.0f + 4.0f * p.speed, 0.8f, sampleRate);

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
        if (w.squeal > 1e-4f) {
            // The squeal lies between 640 and 1060 Hz with the pitch, and the wobble shifts it by
            // up to a few percent. The second band at 1.49 times is no whole multiple, which keeps
            // it from sounding like a clean note.
            const float f1 = (640.0f + 420.0f * w.pitch) * (1.0f + 0.045f * w.wobble);
            w.squealA.set(f1, 16.0f, sampleRate);
            w.squealB.set(f1 * 1.49f, 20.0f, sampleRate);
        }
        if (w.rumble > 1e-4f) w.rumbleLow.set(95.0f + 2.5f * p.speed, 0.9f, sampleRate);
        float l, r;
        panGains(wp.pan, l, r);
        w.left = approach(w.left, l, panK);
        w.right = approach(w.right, r, panK);
    }

    const float invRate = 1.0f / sampleRate;
    // Per-sample factors derived from time constants in seconds: the blow-off falls to about 37%
    // in 0.2 s at any sample rate.
    const float blowDecay = std::exp(-invRate / 0.2f);
    const float purgeDecay = std::exp(-invRate / 0.12f);
    const float clunkDecay = std::exp(-invRate / 0.025f);
    const float sweepDecay = std::exp(-invRate / 0.03f);
    const float thudDecay = std::exp(-invRate / 0.11f);
    const float crunchDecay = std::exp(-invRate / 0.22f);

    // Each sound runs over the whole chunk in its own loop, into local
    // buffers, so its state stays in registers.
    float body[kChunk] = {};
    // body is mono and takes the car's pan at the end; left and right hold the tyres, which are
    // already panned wheel by wheel.
    float left[kChunk] = {}, right[kChunk] = {};
    if (harmonics_ > 0 && engineLevel > 1e-5f) {
        for (int f = 0; f < frames; ++f) body[f] += engineLevel * engineSample(p, invRate);
    }
    if (starter_ > 1e-3f) {
        // Starter motor: a whine pulsed by the compression strokes.
        for (int f = 0; f < frames; ++f) {
            starterPhase_ = wrap01(starterPhase_ + 1150.0f * invRate);
            // cyclePhase_ stands where the engine loop left it, so the pulse is one factor between
            // 0.4 and 1 for the whole chunk.
            body[f] += starter_ * 0.06f * sinCycles(starterPhase_) * (0.7f + 0.3f * sinCycles(cyclePhase_));
        }
    }
    if (whistleLevel > 1e-6f) {
        for (int f = 0; f < frames; ++f) {
            whistlePhase_ = wrap01(whistlePhase_ + whistleHz * invRate);
            body[f] += whistleLevel * (0.7f * sinCycles(whistlePhase_) + 1.2f * whistleNoise_.band(noise_.next()));
        }
    }
    if (blowEnv_ > 1e-4f) {
        // Blow-off: a hiss falling in pitch with a flutter.
        for (int f = 0; f < frames; ++f) {
            // Retuning every eighth sample saves most of the cost of the exp and the filter setup.
            // The band falls from 3500 Hz towards 900, passing about 1856 Hz after 0.12 s.
            if ((f & 7) == 0) blowBand_.set(900.0f + 2600.0f * std::exp(-blowTime_ / 0.12f), 1.4f, sampleRate);
            const float flutter = blowTime_ > 0.06f ? 1.0f - 0.55f * (0.5f + 0.5f * sinCycles(21.0f * blowTime_)) : 1.0f;
            body[f] += 0.5f * blowEnv_ * flutter * blowBand_.band(noise_.next());
            blowEnv_ *= blowDecay;
            blowTime_ += invRate;
        }
    }
    if (purgeEnv_ > 1e-4f) {
        for (int f = 0; f < frames; ++f) {
            body[f] += 0.3f * purgeEnv_ * purgeBand_.band(noise_.next());
            purgeEnv_ *= purgeDecay;
        }
    }
    if (clunkEnv_ > 1e-4f) {
        for (int f = 0; f < frames; ++f) {
            clunkPhase_ = wrap01(clunkPhase_ + 150.0f * invRate);
            // The noise is multiplied by the envelope twice, so it dies twice as fast as the knock
            // and only colours the attack.
            body[f] += 0.16f * clunkEnv_ * (sinCycles(clunkPhase_) + 0.5f * noise_.next() * clunkEnv_);
            clunkEnv_ *= clunkDecay;
        }
    }
    // The steady noises together: independent filters side by side keep
    // the processor busy where one alone would wait on its own feedback.
    const bool hiss = nitrous_ > 1e-4f, windOn = wind_ > 1e-4f, roadOn = road_ > 1e-4f, brakeOn = brake_ > 1e-4f;
    if (hiss || windOn || roadOn || brakeOn) {
        const float hissLevel = hiss ? 0.16f * nitrous_ : 0.0f;
        const float windLevel = windOn ? wind_ * (0.5f + 0.3f * gust_) : 0.0f;
        const float roadLevel = roadOn ? 0.7f * road_ : 0.0f;
        const float brakeLevel = brakeOn ? 0.09f * brake_ : 0.0f;
        // Two generators feed the four sounds: wind and brakes share one, hiss and road the other.
        // Only n1 is written back; n2 is derived afresh from the shared state in each chunk.
        Noise n1 = noise_, n2(noise_.state ^ 0x68E31DA4u);
        for (int f = 0; f < frames; ++f) {
            const float a = n1.next(), b = n2.next();
            float x = 0.0f;
            if (hiss) x += hissLevel * hissBand_.band(b);
            if (windOn) x += windLevel * (0.7f * windLow_.low(a) + 0.35f * windBand_.band(a));
            if (roadOn) x += roadLevel * roadLow_.low(b);
            if (brakeOn) x += brakeLevel * brakeHigh_.high(a);
            body[f] += x;
        }
        noise_ = n1;
    }
    if (impactEnv_ > 1e-4f) {
        for (int f = 0; f < frames; ++f) {
            // A thud: a low knock falling in pitch over the first 30 ms.
            impactPhase_ = wrap01(impactPhase_ + (55.0f + 45.0f * sweep_) * invRate);
            float hit = thud_ * (0.9f * sinCycles(impactPhase_) + 0.8f * thudLow_.low(noise_.next()));
            if (crash_) {
                // A crunch: crackling bursts of breaking and bending, metal ringing.
                const float crackle = noise_.unit() < 0.02f ? 6.0f : 1.0f;
                const float n = noise_.next() * crackle * crunch_;
                hit += 0.9f * crunchBand_.band(n) + 2.0f * (ringA_.band(n) + ringB_.band(n));
            }
            body[f] += impactEnv_ * hit;
            sweep_ *= sweepDecay;
            thud_ *= thudDecay;
            crunch_ *= crunchDecay;
        }
        // impactEnv_ holds the strength of the hit and does not decay itself, so it is cleared
        // once both decaying parts are spent: about 1.3 s for a plain hit, 2 s for a crash.
        if (thud_ < 1e-5f && crunch_ < 1e-4f) impactEnv_ = 0.0f;
    }

    // The four tyres in one pass: four independent sets of filters.
    bool squealOn[4], rumbleOn[4], judderOn[4], anyTyre = false;
    float rumbleLevel[4], judderStep[4];
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        const Wheel& w = wheels_[i];
        squealOn[i] = w.squeal > 1e-4f;
        rumbleOn[i] = w.rumble > 1e-4f;
        judderOn[i] = w.judder > 1e-4f;
        rumbleLevel[i] = 1.1f * w.rumble * (1.0f + 0.5f * w.wobble);
        // A negative rate counts as 0, so the phase never runs backwards.
        judderStep[i] = std::max(0.0f, p.wheels[i].judderRate) * invRate;
        anyTyre |= squealOn[i] || rumbleOn[i] || judderOn[i];
    }
    if (anyTyre) {
        for (int f = 0; f < frames; ++f) {
            float l = 0.0f, r = 0.0f;
            for (std::size_t i = 0; i < wheels_.size(); ++i) {
                Wheel& w = wheels_[i];
                float tyre = 0.0f;
                const float n = w.noise.next();
                if (squealOn[i]) tyre += w.squeal * (2.6f * w.squealA.band(n) + 1.3f * w.squealB.band(n));
                if (rumbleOn[i]) tyre += rumbleLevel[i] * w.rumbleLow.low(n);
                if (judderOn[i]) {
                    // Each wrap of the phase gives the body filter a single kick and lets it ring:
                    // a rate of 20 Hz at 48000 Hz kicks every 2400 samples.
                    w.judderPhase += judderStep[i];
                    float kick = 0.0f;
                    if (w.judderPhase >= 1.0f) {
                        w.judderPhase = wrapPhase(w.judderPhase);
                        kick = 6.0f;
                    }
                    tyre += 2.7f * w.judder * w.judderBody.band(kick + 0.05f * n);
                }
                l += tyre * w.left;
                r += tyre * w.right;
            }
            left[f] += l;
            right[f] += r;
        }
    }
    for (int f = 0; f < frames; ++f) {
        // The car's gain covers body and tyres alike, so a fading car takes all its sounds with
        // it.
        out[2 * f] += gain_ * (body[f] * left_ + left[f]);
        out[2 * f + 1] += gain_ * (body[f] * right_ + right[f]);
    }
}

}  // namespace cs
