/*
 * Evaluates tyre grip over the slip magnitude in three ranges that meet at the extremum and the
 * asymptote. With the default fields, slips 0.2 and 0.6 both give 0.75.
 */
#include "engine/physics/FrictionCurve.h"

#include <cmath>

namespace cs {

float FrictionCurve::evaluate(float slip) const {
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

}  // namespace cs
