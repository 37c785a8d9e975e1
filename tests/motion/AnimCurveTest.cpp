#include "motion/AnimCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/LogCapture.h"

namespace {

struct KeySpec {
    float time, value, inAngle, outAngle;
};

AnimCurve makeCurve(std::initializer_list<KeySpec> keys, int pre, int post) {
    AnimCurve c(int(keys.size()), 0, pre, post);
    for (const KeySpec& k : keys) {
        c.addKey(k.time, k.value, k.inAngle, k.outAngle);
    }
    c.finish();
    return c;
}

// The ramp of the examples: keys (0, 0) and (1, 10), flat tangents, so that
// value(x) = 10 (3x^2 - 2x^3) between the keys.
AnimCurve ramp(int pre, int post) { return makeCurve({{0, 0, 0, 0}, {1, 10, 0, 0}}, pre, post); }
float rampValue(float x) { return 10.0f * (3 * x * x - 2 * x * x * x); }

// Evaluation inside the keys as first described: a linear scan from the
// remembered segment to the end, then from the start.
struct ReferenceCurve {
    const AnimCurve& c;
    int lastSegment = 0;

    float evaluate(float t) {
        const int n = c.keyCount();
        const auto contains = [&](int i) {
            const float next = c.key(i + 1).time;
            return c.key(i).time <= t && (t < next || (i == n - 2 && t <= next));
        };
        int found = -1;
        for (int i = lastSegment; i <= n - 2 && found < 0; ++i) {
            found = contains(i) ? i : -1;
        }
        for (int i = 0; i < lastSegment && found < 0; ++i) {
            found = contains(i) ? i : -1;
        }
        if (found < 0) {
            return 0.0f;
        }
        lastSegment = found;
        const auto& k = c.key(found);
        const double x = double(t) - k.time;
        return float(((k.k3 * x + k.k2) * x + k.k1) * x + k.k0);
    }
};

}  // namespace

TEST(AnimCurveTest, ExtrapolationModesOfTheRamp) {
    using C = AnimCurve;
    const struct {
        int pre, post;
        float t, expected;
    } cases[] = {
        {C::kCycle, C::kCycle, 0.5f, 5.0f},
        {C::kCycle, C::kCycle, -0.25f, rampValue(0.75f)},
        {C::kCycle, C::kCycle, 2.25f, rampValue(0.25f)},
        {C::kCycle, C::kCycle, -3.25f, rampValue(0.75f)},
        {C::kCycleWithOffset, C::kCycleWithOffset, 1.25f, 10 + rampValue(0.25f)},
        {C::kCycleWithOffset, C::kCycleWithOffset, 3.25f, 30 + rampValue(0.25f)},
        {C::kCycleWithOffset, C::kCycleWithOffset, -0.25f, rampValue(0.75f) - 10},
        {C::kCycleWithOffset, C::kCycleWithOffset, -2.25f, rampValue(0.75f) - 30},
        {C::kOscillate, C::kOscillate, 1.25f, rampValue(0.75f)},
        {C::kOscillate, C::kOscillate, 2.25f, rampValue(0.25f)},
        {C::kOscillate, C::kOscillate, -0.25f, rampValue(0.25f)},
        {C::kOscillate, C::kOscillate, -1.25f, rampValue(0.75f)},
        {C::kConstant, C::kConstant, -5.0f, 0.0f},
        {C::kConstant, C::kConstant, 5.0f, 10.0f},
        {C::kLinear, C::kLinear, 3.0f, 10.0f},  // flat end tangent
        {7, 7, -1.0f, 0.0f},                     // unknown modes give 0 outside the keys
        {7, 7, 2.0f, 0.0f},
        {-1, 5, 0.75f, rampValue(0.75f)},  // modes do not matter inside the keys
    };
    for (const auto& c : cases) {
        AnimCurve curve = ramp(c.pre, c.post);
        EXPECT_NEAR(curve.evaluate(c.t), c.expected, 1e-4f) << "modes " << c.pre << "/" << c.post << " at " << c.t;
    }
}

TEST(AnimCurveTest, LinearExtrapolationFollowsEndTangents) {
    // In-angle 45 degrees on both keys: slope 1 before and after.
    AnimCurve c = makeCurve({{0, 0, 45, 0}, {1, 10, 45, 0}}, AnimCurve::kLinear, AnimCurve::kLinear);
    EXPECT_NEAR(c.evaluate(3.0f), 12.0f, 1e-5f);
    EXPECT_NEAR(c.evaluate(-2.0f), -2.0f, 1e-5f);
}

TEST(AnimCurveTest, KeysAreMetWithTheirTangents) {
    AnimCurve c = makeCurve({{0, 1, 0, 30}, {2, -3, -20, 60}, {2.5f, 4, 10, -45}, {6, 0, 80, 0}},
                            AnimCurve::kConstant, AnimCurve::kConstant);
    for (int i = 0; i < c.keyCount(); ++i) {
        const auto& k = c.key(i);
        EXPECT_NEAR(c.evaluate(k.time), k.value, 1e-5f) << "key " << i;
        // Continuous across the key: just before and just after agree.
        if (i > 0 && i + 1 < c.keyCount()) {
            EXPECT_NEAR(c.evaluate(k.time - 1e-4f), c.evaluate(k.time + 1e-4f), 1e-2f) << "key " << i;
        }
        // Leaving the key with the slope of its out angle (second-order one-sided difference).
        if (i + 1 < c.keyCount()) {
            const float h = 1e-2f;
            const float slope =
                (-3 * c.evaluate(k.time) + 4 * c.evaluate(k.time + h) - c.evaluate(k.time + 2 * h)) / (2 * h);
            EXPECT_NEAR(slope, std::tan(k.outAngle * 0.017453292f), 0.05f) << "key " << i;
        }
    }
}

TEST(AnimCurveTest, CycleModesArePeriodic) {
    AnimCurve cycle = makeCurve({{1, 2, 0, 40}, {2, 7, 10, -30}, {4, 5, 20, 0}}, AnimCurve::kCycle,
                                AnimCurve::kCycle);
    AnimCurve offset = makeCurve({{1, 2, 0, 40}, {2, 7, 10, -30}, {4, 5, 20, 0}}, AnimCurve::kCycleWithOffset,
                                 AnimCurve::kCycleWithOffset);
    AnimCurve oscillate = makeCurve({{1, 2, 0, 40}, {2, 7, 10, -30}, {4, 5, 20, 0}}, AnimCurve::kOscillate,
                                    AnimCurve::kOscillate);
    const float span = 3.0f;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> time(-20.0f, 20.0f);
    for (int i = 0; i < 500; ++i) {
        const float t = time(rng);
        EXPECT_NEAR(cycle.evaluate(t + span), cycle.evaluate(t), 2e-3f) << t;
        EXPECT_NEAR(offset.evaluate(t + span), offset.evaluate(t) + 3.0f, 2e-3f) << t;
        EXPECT_NEAR(oscillate.evaluate(t + 2 * span), oscillate.evaluate(t), 2e-3f) << t;
        // Oscillation mirrors about each end key.
        const float d = std::abs(t);
        EXPECT_NEAR(oscillate.evaluate(1 - d), oscillate.evaluate(1 + d), 2e-3f) << t;
        EXPECT_NEAR(oscillate.evaluate(4 + d), oscillate.evaluate(4 - d), 2e-3f) << t;
    }
}

TEST(AnimCurveTest, RememberedSegmentGivesTheSameValuesInAnyOrder) {
    // Sorted keys (binary search) and keys out of order (scan), each against a
    // plain scan, with time running forwards, backwards and at random.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (bool sorted : {true, false}) {
        AnimCurve c(40, 0, 99, 99);
        float t = 0.0f;
        for (int i = 0; i < 40; ++i) {
            t += (i % 7 == 3) ? 0.0f : 0.1f + unit(rng);  // some keys share a time
            const float keyTime = sorted || i % 9 != 4 ? t : t - 3.0f;
            c.addKey(keyTime, unit(rng) * 10, unit(rng) * 80 - 40, unit(rng) * 80 - 40);
        }
        c.finish();
        const float end = c.lastTime();
        std::vector<float> times;
        for (float s = -1.0f; s < end + 1.0f; s += 0.037f) {
            times.push_back(s);
        }
        for (float s = end + 1.0f; s > -1.0f; s -= 0.053f) {
            times.push_back(s);
        }
        for (int i = 0; i < 300; ++i) {
            times.push_back(unit(rng) * (end + 2) - 1);
        }
        for (int i = 0; i < c.keyCount(); ++i) {
            times.push_back(c.key(i).time);
        }
        ReferenceCurve reference{c};
        for (float s : times) {
            ASSERT_EQ(c.evaluate(s), reference.evaluate(s)) << (sorted ? "sorted" : "unsorted") << " at " << s;
        }
    }
}

TEST(AnimCurveTest, DegenerateCurvesAndTimes) {
    AnimCurve empty(0, 0, 0, 0);
    empty.finish();
    EXPECT_EQ(empty.evaluate(1.0f), 0.0f);
    EXPECT_FALSE(empty.isAnimated());
    EXPECT_EQ(empty.minimumValue(), 999999.0f);
    EXPECT_EQ(empty.maximumValue(), -999999.0f);

    AnimCurve single = makeCurve({{3, 7, 0, 0}}, 0, 0);
    EXPECT_EQ(single.evaluate(-100.0f), 7.0f);
    EXPECT_FALSE(single.isAnimated());

    // Two keys at one time: a constant segment with the first key's value,
    // which only a time at the very end can land in.
    AnimCurve step = makeCurve({{0, 1, 0, 0}, {1, 4, 0, 0}, {1, 9, 0, 0}, {2, 9, 0, 0}}, 4, 4);
    EXPECT_EQ(step.key(1).k0, 4.0f);
    EXPECT_EQ(step.key(1).k1 + step.key(1).k2 + step.key(1).k3, 0.0f);
    EXPECT_NEAR(step.evaluate(0.9999f), 4.0f, 1e-3f);
    EXPECT_EQ(step.evaluate(1.0f), 9.0f);
    EXPECT_EQ(step.minimumValue(), 1.0f);
    EXPECT_EQ(step.maximumValue(), 9.0f);
    AnimCurve endStep = makeCurve({{0, 1, 0, 0}, {1, 4, 0, 0}, {1, 9, 0, 0}}, 4, 4);
    EXPECT_EQ(endStep.evaluate(1.0f), 4.0f);

    // A cycling curve without a time span holds the first key's value.
    for (int mode : {0, 1, 2}) {
        AnimCurve still = makeCurve({{2, 5, 0, 0}, {2, 8, 0, 0}}, mode, mode);
        EXPECT_EQ(still.evaluate(1.0f), 5.0f) << mode;
        EXPECT_EQ(still.evaluate(3.0f), 5.0f) << mode;
    }

    // Times no frame produces still give finite values or 0, never a crash.
    AnimCurve c = ramp(AnimCurve::kCycleWithOffset, AnimCurve::kCycleWithOffset);
    EXPECT_EQ(c.evaluate(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_TRUE(std::isfinite(c.evaluate(1e30f)));
    EXPECT_TRUE(std::isfinite(c.evaluate(-1e30f)));
    AnimCurve o = ramp(AnimCurve::kOscillate, AnimCurve::kCycle);
    EXPECT_TRUE(std::isfinite(o.evaluate(std::numeric_limits<float>::infinity())));
}

TEST(AnimCurveTest, KeysBeyondCapacityAreRefused) {
    LogCapture log;
    AnimCurve c(2, 5, 0, 0);
    EXPECT_TRUE(c.addKey(0, 0, 0, 0));
    EXPECT_TRUE(c.addKey(1, 1, 0, 0));
    EXPECT_FALSE(c.addKey(2, 2, 0, 0));
    EXPECT_EQ(c.keyCount(), 2);
    EXPECT_TRUE(log.contains("Curve key 3 refused"));

    AnimCurve none(-4, 5, 0, 0);
    EXPECT_FALSE(none.addKey(0, 0, 0, 0));
    EXPECT_EQ(none.capacity(), 0);
}
