// Curve evaluation (keys, Hermite segments, tangents, outside the keys) and
// the scalar helpers of engine/math.

#include "engine/core/Errors.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cs {
namespace {

// Checks curve evaluation and scalar maths against numbers that can be worked out by hand. Curves
// are built from keys written as time, value, incoming slope, outgoing slope, and tables of named
// cases run through one comparison, so a failure names its case. The editing test carries one
// curve through a chain of changes, and each expected index depends on the steps before it. The
// last three tests call free functions and cover the edges, such as inverted ranges, angle wrap,
// infinities and NaN.
TEST(AnimationCurve, EvaluatesKeysSegmentsAndHoldsOutsideTheKeys) {
    const AnimationCurve line = AnimationCurve::linear(0.0f, 0.0f, 2.0f, 4.0f);
    // With both ends flat this is 3s² - 2s³: at s = 0.25 that is 0.1875 - 0.03125 = 0.15625.
    const AnimationCurve ease = AnimationCurve::easeInOut(0.0f, 0.0f, 1.0f, 1.0f);
    // Flat start, slope 3 arriving at the end: on s = 0.5 the Hermite sum is
    // h00·0 + h01·1 + h11·span·m1 = 0.5 - 0.125 · 3.
    const AnimationCurve steep{{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 3.0f, 0.0f}};
    // Flat slopes at each key make the middle of a segment the mean of its ends: 5500 lies halfway
    // from 4000 to 7000, so (250 + 180) / 2 = 215.
    const AnimationCurve torque{{1000.0f, 100.0f, 0.0f, 0.0f}, {4000.0f, 250.0f, 0.0f, 0.0f}, {7000.0f, 180.0f, 0.0f, 0.0f}};
    const float inf = std::numeric_limits<float>::infinity();
    // The infinite outgoing slope has to be treated as a hold at the left value, since feeding it
    // into the Hermite sum could not give a finite result.
    const AnimationCurve step{{0.0f, 1.0f, 0.0f, inf}, {1.0f, 5.0f, 0.0f, 0.0f}};
    struct Case {
        const char* name;
        const AnimationCurve& curve;
        float t;
        float expected;
    };
    const Case cases[] = {
        {"line at a key", line, 2.0f, 4.0f},
        {"line between keys", line, 0.5f, 1.0f},
        {"line before the first key", line, -3.0f, 0.0f},
        {"line after the last key", line, 9.0f, 4.0f},
        {"ease in the middle", ease, 0.5f, 0.5f},
        {"ease a quarter in: smoothstep", ease, 0.25f, 0.15625f},
        {"slopes scale by the segment", steep, 0.5f, 0.125f},
        {"torque at its middle key", torque, 4000.0f, 250.0f},
        {"torque between flat keys", torque, 5500.0f, 215.0f},
        {"torque above the range", torque, 9000.0f, 180.0f},
        {"torque below the range", torque, 0.0f, 100.0f},
        {"an infinite slope holds the value", step, 0.9f, 1.0f},
        {"to the next key", step, 1.0f, 5.0f},
    };
    // Neighbouring floats near 250 are about 1.5e-5 apart, so for the larger torque values this
    // tolerance amounts to an exact match.
    for (const Case& c : cases) EXPECT_NEAR(c.curve.evaluate(c.t), c.expected, 1e-5f) << c.name;
    EXPECT_EQ(AnimationCurve().evaluate(1.0f), 0.0f) << "an empty curve";
    EXPECT_EQ(AnimationCurve::constant(7.0f).evaluate(-100.0f), 7.0f);
}

TEST(AnimationCurve, AutoTangentsFollowTheNeighboursAndAreFlatAtTheEnds) {
    AnimationCurve curve;
    // Added out of order: kept sorted, each new key smoothed against its neighbours.
    curve.addKey(3.0f, 5.0f);
    curve.addKey(0.0f, 0.0f);
    EXPECT_EQ(curve.addKey(1.0f, 1.0f), 1);
    ASSERT_EQ(curve.length(), 3);
    EXPECT_EQ(curve.key(0).time, 0.0f);
    EXPECT_EQ(curve.key(2).time, 3.0f);
    // Middle key: (5 - 0) / (3 - 0); the ends stay flat.
    EXPECT_NEAR(curve.key(1).inTangent, 5.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(curve.key(1).outTangent, 5.0f / 3.0f, 1e-6f);
    curve.smoothAllTangents();
    EXPECT_EQ(curve.key(0).outTangent, 0.0f);
    EXPECT_EQ(curve.key(2).inTangent, 0.0f);
    // Smooth means monotone here: the curve never dips between rising keys.
    float previous = curve.evaluate(0.0f);
    // The segments rise at slopes 1 and 2, and a middle slope of 5/3 stays below three times
    // either, which is enough to keep a Hermite segment from turning back. The slack only absorbs
    // rounding.
    for (float t = 0.05f; t <= 3.0f; t += 0.05f) {
        EXPECT_GE(curve.evaluate(t), previous - 1e-6f) << t;
        previous = curve.evaluate(t);
    }
    curve.smoothTangents(1, 1.0f);
    EXPECT_EQ(curve.key(1).outTangent, 0.0f) << "weight 1 flattens the key";
    // Moving a key past another reorders the keys.
    EXPECT_EQ(curve.moveKey(0, {4.0f, 2.0f, 0.0f, 0.0f}), 2);
    EXPECT_EQ(curve.key(2).time, 4.0f);
    curve.removeKey(0);
    EXPECT_EQ(curve.length(), 2);
    // Two keys are left, so 0 and 1 are the valid indices; an index above and one below that range
    // must both throw.
    EXPECT_THROW(curve.removeKey(5), EngineUsageError);
    EXPECT_THROW(curve.smoothTangents(-1), EngineUsageError);
}

TEST(MathUtil, ClampedInterpolationAndAngles) {
    struct Case {
        const char* name;
        float value;
        float expected;
    };
    // Angle differences are signed and lie above -180 up to and including 180: 190 becomes 190 -
    // 360 = -170. lerpAngle adds part of that difference without wrapping, so 350 + 20 · 0.5 gives
    // 360 and not 0.
    const Case cases[] = {
        {"lerp inside", lerp(0.0f, 10.0f, 0.25f), 2.5f},
        {"lerp clamps above", lerp(0.0f, 10.0f, 2.0f), 10.0f},
        {"lerp clamps below", lerp(0.0f, 10.0f, -1.0f), 0.0f},
        {"lerpUnclamped", lerpUnclamped(0.0f, 10.0f, 2.0f), 20.0f},
        {"clamp01", clamp01(1.5f), 1.0f},
        {"inverseLerp", inverseLerp(10.0f, 20.0f, 15.0f), 0.5f},
        {"inverseLerp clamps", inverseLerp(10.0f, 20.0f, 30.0f), 1.0f},
        {"inverseLerp of an empty range", inverseLerp(3.0f, 3.0f, 5.0f), 0.0f},
        {"moveTowards a step", moveTowards(0.0f, 10.0f, 3.0f), 3.0f},
        {"moveTowards never overshoots", moveTowards(9.0f, 10.0f, 3.0f), 10.0f},
        {"moveTowards downward", moveTowards(0.0f, -10.0f, 4.0f), -4.0f},
        {"repeat wraps", repeat(370.0f, 360.0f), 10.0f},
        {"repeat of a negative", repeat(-10.0f, 360.0f), 350.0f},
        {"deltaAngle across zero", deltaAngle(10.0f, 350.0f), -20.0f},
        {"deltaAngle the other way", deltaAngle(350.0f, 10.0f), 20.0f},
        {"deltaAngle half a turn", deltaAngle(0.0f, 180.0f), 180.0f},
        {"deltaAngle past half a turn", deltaAngle(0.0f, 190.0f), -170.0f},
        {"lerpAngle the short way", lerpAngle(350.0f, 10.0f, 0.5f), 360.0f},
        {"lerpAngle clamps", lerpAngle(0.0f, 90.0f, 3.0f), 90.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-4f) << c.name;
}

TEST(MathUtil, ClampRangeTestsLoFirstAndKeepsAnInvertedRangeDefined) {
    struct Case {
        float x, lo, hi, expected;
        const char* name;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.5f, "inside"},
        {-2.0f, 0.0f, 1.0f, 0.0f, "below"},
        {3.0f, 0.0f, 1.0f, 1.0f, "above"},
        {1.0f, 1.0f, 1.0f, 1.0f, "empty range"},
        // lo > hi: lo below lo, hi for everything else (the drift schedule's
        // front asymptote 0.7..0.02 reads 0.02 until 1 - k falls under 0.7).
        {0.5f, 0.7f, 0.02f, 0.7f, "inverted, below lo"},
        {0.75f, 0.7f, 0.02f, 0.02f, "inverted, above lo"},
        {0.3f, 0.7f, 0.02f, 0.7f, "inverted, between hi and lo"},
        {-5.0f, 0.7f, 0.02f, 0.7f, "inverted, below both"},
        {0.7f, 0.7f, 0.02f, 0.02f, "inverted, at lo"},
    };
    // Exact comparison works because the result is one of the three inputs. For 0.3 in 0.7..0.02
    // both bounds are violated, and 0.7 wins because lo is tested first.
    for (const Case& c : cases) EXPECT_EQ(clampRange(c.x, c.lo, c.hi), c.expected) << c.name;
    EXPECT_TRUE(std::isnan(clampRange(NAN, 0.0f, 1.0f)));
}

TEST(MathUtil, Atan2RightStaysWithinItsBoundOfTheTrueAngle) {
    // Every magnitude a slip sees and far beyond, both signs, on both sides
    // of |y| = x where the polynomial hands over to its complement.
    double worst = 0.0;
    for (float x : {1.5f, 3.0f, 17.0f, 250.0f, 1e4f}) {
        // A constant factor spreads the samples evenly over the decades, about 170 in each, so
        // tiny and huge ratios are covered as densely as those near 1.
        for (float ratio = 1e-6f; ratio < 1e6f; ratio *= 1.0137f) {
            for (float y : {x * ratio, -x * ratio}) {
                // The reference takes the same rounded y, so rounding in x * ratio does not count
                // as an error of the function.
                const double error = std::fabs(double(atan2Right(y, x)) - std::atan2(double(y), double(x)));
                worst = std::max(worst, error);
                ASSERT_LE(error, 3e-7) << "atan2Right(" << y << ", " << x << ")";
            }
        }
    }
    EXPECT_GT(worst, 0.0) << "the sweep compared nothing";
    EXPECT_EQ(atan2Right(0.0f, 2.0f), 0.0f);
    // 0.0f == -0.0f is true, so only the sign bit can tell them apart.
    EXPECT_TRUE(std::signbit(atan2Right(-0.0f, 2.0f))) << "a negative zero keeps its sign, as atan2 does";
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ(atan2Right(inf, 1.5f), 1.5707963f);
    EXPECT_FLOAT_EQ(atan2Right(-inf, 1.5f), -1.5707963f);
    EXPECT_TRUE(std::isnan(atan2Right(NAN, 1.5f)));
}

}  // namespace
}  // namespace cs
