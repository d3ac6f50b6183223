#pragma once
// A tyre's grip as a function of slip: rising from zero to the extremum,
// easing to the asymptote and flat beyond it. The value times stiffness times
// the wheel load is the tyre force.

#include <cmath>

namespace cs {

struct FrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;

    // Curve value at a slip magnitude (the sign is the caller's):
    // 0..e: e.value · t · (2 - t) with t = s / e.slip;
    // e..a: smoothstep from e.value to a.value; beyond a: a.value.
    // When a.slip <= e.slip, a.value for every slip past the extremum.
    float evaluate(float slip) const {
        float s = std::fabs(slip);
        if (s <= extremumSlip) {
            if (extremumSlip <= 0.0f) return extremumValue;
            float t = s / extremumSlip;
            return extremumValue * t * (2.0f - t);
        }
        if (asymptoteSlip <= extremumSlip || s >= asymptoteSlip) return asymptoteValue;
        float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
        return extremumValue + (asymptoteValue - extremumValue) * t * t * (3.0f - 2.0f * t);
    }
    // Largest value the curve reaches (without stiffness).
    float peak() const { return extremumValue > asymptoteValue ? extremumValue : asymptoteValue; }
};

}  // namespace cs
