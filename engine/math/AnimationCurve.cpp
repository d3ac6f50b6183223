/*
 * Stores keys sorted by time and evaluates a smooth curve through them, with a slope on either
 * side of each key. The constructor sorts, and later insertions search for their place, so
 * evaluate can find a segment by binary search. Moving a key removes and reinserts it, which can
 * change its index; the insertion calls return the new one.
 */
#include "engine/math/AnimationCurve.h"

#include "engine/core/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace cs {

namespace {

// Compares times only, so keys at the same time count as equal and keep the order they were given
// in.
bool byTime(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

}  // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) : keys_(keys) {
    std::stable_sort(keys_.begin(), keys_.end(), byTime);
}

AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
    // From (0, 0) to (2, 10) the slope is 5 at both inner ends, which makes the cubic a straight
    // line. Equal times get slope 0 instead of a division by zero.
    float slope = (t1 != t0) ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve{{t0, v0, 0.0f, slope}, {t1, v1, slope, 0.0f}};
}

AnimationCurve AnimationCurve::easeInOut(float t0, float v0, float t1, float v1) {
    // Flat slopes at both ends give a slow start and finish: from 0 to 1, a quarter of the way
    // along yields 0.15625.
    return AnimationCurve{{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}};
}

AnimationCurve AnimationCurve::constant(float value) { return AnimationCurve{{0.0f, value, 0.0f, 0.0f}}; }

float AnimationCurve::evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    // These two exits hold the end values outside the keys, and guarantee that the search below
    // finds a key with another before it.
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // First key after t; t lies in [k0.time, k1.time).
    auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                                 [](float time, const Keyframe& k) { return time < k.time; });
    const Keyframe& k1 = *next;
    const Keyframe& k0 = *(next - 1);
    float span = k1.time - k0.time;
    if (span <= 0.0f) return k1.value;
    // An infinite slope marks a step: the earlier value holds until the next key's time. Put into
    // the cubic, it could yield NaN.
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    // Cubic Hermite on s in 0..1, slopes scaled from per-time to per-segment:
    // v = (2s³-3s²+1) v0 + (s³-2s²+s) span m0 + (-2s³+3s²) v1 + (s³-s²) span m1.
    float s = (t - k0.time) / span;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float h10 = s3 - 2.0f * s2 + s;
    float h01 = -2.0f * s3 + 3.0f * s2;
    float h11 = s3 - s2;
    return h00 * k0.value + h10 * span * k0.outTangent + h01 * k1.value + h11 * span * k1.inTangent;
}

int AnimationCurve::addKey(const Keyframe& key) {
    auto at = std::upper_bound(keys_.begin(), keys_.end(), key, byTime);
    auto inserted = keys_.insert(at, key);  // may reallocate: measure after
    return static_cast<int>(inserted - keys_.begin());
}

int AnimationCurve::addKey(float time, float value) {
    int index = addKey(Keyframe{time, value, 0.0f, 0.0f});
    // Only the new key gets a slope from its neighbours; their own slopes stay as they were.
    smoothTangents(index);
    return index;
}

void AnimationCurve::removeKey(int index) {
    if (index < 0 || index >= length()) {
        throw EngineUsageError("AnimationCurve::removeKey: index " + std::to_string(index) + " is outside 0.." +
                               std::to_string(length() - 1));
    }
    keys_.erase(keys_.begin() + index);
}

int AnimationCurve::moveKey(int index, const Keyframe& key) {
    removeKey(index);
    return addKey(key);
}

float AnimationCurve::autoTangent(std::size_t index) const {
    if (index == 0 || index + 1 >= keys_.size()) return 0.0f;
    const Keyframe& before = keys_[index - 1];
    const Keyframe& after = keys_[index + 1];
    float span = after.time - before.time;
    // The slope of the line between the neighbours, whatever this key's value: (0, 0) and (2, 6)
    // give 3. End keys get 0 above.
    return span > 0.0f ? (after.value - before.value) / span : 0.0f;
}

void AnimationCurve::smoothTangents(int index, float weight) {
    if (index < 0 || index >= length()) {
        throw EngineUsageError("AnimationCurve::smoothTangents: index " + std::to_string(index) +
                               " is outside 0.." + std::to_string(length() - 1));
    }
    auto i = static_cast<std::size_t>(index);
    // Weight 0 keeps the full slope and 1 flattens it; a slope of 3 at weight 0.5 becomes 1.5.
    float slope = autoTangent(i) * (1.0f - std::clamp(weight, 0.0f, 1.0f));
    keys_[i].inTangent = slope;
    keys_[i].outTangent = slope;
}

void AnimationCurve::smoothAllTangents() {
    // Slopes come from values only, so the order of the updates does not matter.
    for (int i = 0; i < length(); ++i) smoothTangents(i);
}

}  // namespace cs
