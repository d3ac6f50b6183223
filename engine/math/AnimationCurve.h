#pragma once
// A curve of keys (time, value, in and out slope) evaluated with cubic Hermite
// segments: engine torque over rpm, steering over speed, and other tuning
// tables the game reads by a continuous input.

#include <initializer_list>
#include <vector>

namespace cs {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;   // slope (value per time) arriving at the key
    float outTangent = 0.0f;  // slope leaving the key; an infinite slope holds the value to the next key
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are sorted by time; their tangents are kept as given.
    AnimationCurve(std::initializer_list<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1), flat outside.
    static AnimationCurve linear(float t0, float v0, float t1, float v1);
    // An S-shaped ease from (t0, v0) to (t1, v1): both slopes flat.
    static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);
    // A single key: the same value everywhere.
    static AnimationCurve constant(float value);

    // Value at time t: the Hermite segment between the keys around t, the
    // first key's value before it and the last key's value after it; 0 for an
    // empty curve.
    float evaluate(float t) const;

    // Inserts a key in time order and returns its index. The time-and-value
    // form gives the new key auto tangents from its neighbours.
    int addKey(const Keyframe& key);
    int addKey(float time, float value);
    void removeKey(int index);
    // Replaces a key, keeping the order by time; returns its new index.
    int moveKey(int index, const Keyframe& key);
    void clear() { keys_.clear(); }

    // Sets both tangents of a key to the auto tangent: the slope between its
    // neighbours (Catmull-Rom), flat at the first and the last key. A weight
    // of 1 flattens the key; values between blend toward flat.
    void smoothTangents(int index, float weight = 0.0f);
    // Auto tangents for every key.
    void smoothAllTangents();

    const std::vector<Keyframe>& keys() const { return keys_; }
    const Keyframe& key(int index) const { return keys_.at(static_cast<std::size_t>(index)); }
    int length() const { return static_cast<int>(keys_.size()); }

private:
    float autoTangent(std::size_t index) const;
    std::vector<Keyframe> keys_;
};

}  // namespace cs
