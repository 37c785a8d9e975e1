// Curve evaluation maps a time outside the keys back into them by the
// extrapolation mode, then finds the segment holding it: first the segment
// found last time and the one after it (time running forwards frame by frame),
// then a binary search over the key times. Keys out of time order, which no
// valid file holds, fall back to a scan from the remembered segment round to
// it again, so the segment found is the same either way.
//
// The mapping is done in double and never converted to an integer, so huge,
// infinite or NaN times cannot overflow a conversion: a NaN time finds no
// segment and gives 0. A mapped time is kept within the keys, so rounding at
// a period boundary cannot drop it out of every segment.
#include "motion/AnimCurve.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/ErrorLog.h"
#include "motion/Matrix4x3.h"

namespace {

// sin/cos of an angle in degrees; 0 when the cosine is exactly 0.
float tangentSlope(float degrees) {
    const float c = std::cos(degrees * kDegreesToRadians);
    if (c == 0.0f) {
        return 0.0f;
    }
    return std::sin(degrees * kDegreesToRadians) / c;
}

// sin/cos without the zero test (the end slopes of linear extrapolation).
float plainSlope(float degrees) {
    return std::sin(degrees * kDegreesToRadians) / std::cos(degrees * kDegreesToRadians);
}

}  // namespace

AnimCurve::AnimCurve(int capacity, int channel, int preInfinity, int postInfinity)
    : preInfinity(preInfinity), postInfinity(postInfinity), channelNumber(channel) {
    if (capacity > 0) {
        keys.reset(new (std::nothrow) Key[size_t(capacity)]);
        if (keys) {
            keySlots = capacity;
        } else {
            logError(g_errorLog, "Out of memory for %d curve keys", capacity);
        }
    }
}

bool AnimCurve::addKey(float time, float value, float inAngle, float outAngle) {
    if (keysAdded >= keySlots) {
        logError(g_errorLog, "Curve key %d refused: the curve holds %d keys", keysAdded + 1, keySlots);
        return false;
    }
    keys[keysAdded++] = Key{time, value, inAngle, outAngle, 0.0f, 0.0f, 0.0f, value};
    return true;
}

void AnimCurve::finish() {
    if (keysAdded == 0) {
        return;
    }
    keysInOrder = true;
    for (int i = 0; i + 1 < keysAdded; ++i) {
        Key& k = keys[i];
        const Key& next = keys[i + 1];
        k.k3 = k.k2 = k.k1 = 0.0f;
        k.k0 = k.value;
        if (next.time < k.time) {
            keysInOrder = false;
        }
        if (k.time == next.time) {
            continue;  // two keys at one time: a constant segment
        }
        const float s0 = tangentSlope(k.outAngle);
        const float s1 = tangentSlope(next.inAngle);
        const float dt = next.time - k.time;
        const float dv = next.value - k.value;
        k.k3 = (s0 * dt + s1 * dt - 2.0f * dv) / (dt * dt * dt);
        k.k2 = (3.0f * dv - 2.0f * s0 * dt - s1 * dt) / (dt * dt);
        k.k1 = s0;
    }
    Key& last = keys[keysAdded - 1];
    last.k3 = last.k2 = last.k1 = 0.0f;
    last.k0 = last.value;

    timeFirst = keys[0].time;
    timeLast = last.time;
    timeRange = timeLast - timeFirst;
    valueRange = last.value - keys[0].value;
    startSlope = plainSlope(keys[0].inAngle);
    endSlope = plainSlope(last.inAngle);
    lastSegment = 0;
}

float AnimCurve::evaluate(float time) {
    if (keysAdded == 0) {
        return 0.0f;
    }
    if (keysAdded == 1) {
        return keys[0].value;
    }
    double t = time;
    double cycles = 0.0;
    if (t < timeFirst) {
        switch (preInfinity) {
        case kLinear:
            return float((t - timeFirst) * startSlope + keys[0].value);
        case kConstant:
            return keys[0].value;
        default:
            if (!wrapTime(preInfinity, true, t, cycles)) {
                return keys[0].value;
            }
        }
    }
    if (t > timeLast) {
        const Key& end = keys[keysAdded - 1];
        switch (postInfinity) {
        case kLinear:
            return float((t - timeLast) * endSlope + end.value);
        case kConstant:
            return end.value;
        default:
            if (!wrapTime(postInfinity, false, t, cycles)) {
                return keys[0].value;
            }
        }
    }

    const int i = findSegment(t);
    if (i < 0) {
        return 0.0f;
    }
    lastSegment = i;
    const Key& k = keys[i];
    const double x = t - k.time;
    return float(((k.k3 * x + k.k2) * x + k.k1) * x + k.k0 + cycles * valueRange);
}

bool AnimCurve::wrapTime(int mode, bool before, double& t, double& cycles) const {
    if (mode != kCycle && mode != kCycleWithOffset && mode != kOscillate) {
        return true;  // t stays outside the keys and finds no segment
    }
    if (!(timeRange > 0.0f)) {
        return false;  // nothing to repeat: hold the first key
    }
    const double first = timeFirst;
    const double last = timeLast;
    const double period = mode == kOscillate ? 2.0 * timeRange : double(timeRange);
    const double e = t - first;
    // Whole periods between t and the first key, rounded towards the keys.
    const double k = std::trunc(e / period) - (before ? 1.0 : 0.0);
    t = first + e - k * period;
    if (mode == kOscillate && t > last) {
        t = 2.0 * last - t;
    }
    if (mode == kCycleWithOffset) {
        cycles = k;
    }
    t = std::min(std::max(t, first), last);
    return true;
}

int AnimCurve::findSegment(double t) {
    const int lastIndex = keysAdded - 2;  // the last segment
    const auto contains = [&](int i) {
        return keys[i].time <= t && (t < keys[i + 1].time || (i == lastIndex && t <= keys[i + 1].time));
    };
    const int remembered = std::min(lastSegment, lastIndex);
    if (contains(remembered)) {
        return remembered;
    }
    if (remembered < lastIndex && contains(remembered + 1)) {
        return remembered + 1;
    }
    if (keysInOrder) {
        // The only candidate is the last segment starting at or before t.
        const Key* begin = keys.get();
        const Key* found = std::upper_bound(begin, begin + lastIndex + 1, t,
                                            [](double value, const Key& k) { return value < k.time; });
        const int i = int(found - begin) - 1;
        return i >= 0 && contains(i) ? i : -1;
    }
    for (int i = remembered; i <= lastIndex; ++i) {
        if (contains(i)) {
            return i;
        }
    }
    for (int i = 0; i < remembered; ++i) {
        if (contains(i)) {
            return i;
        }
    }
    return -1;
}

float AnimCurve::minimumValue() const {
    if (keysAdded == 0) {
        return 999999.0f;
    }
    float least = keys[0].value;
    for (int i = 1; i < keysAdded; ++i) {
        least = std::min(least, keys[i].value);
    }
    return least;
}

float AnimCurve::maximumValue() const {
    if (keysAdded == 0) {
        return -999999.0f;
    }
    float greatest = keys[0].value;
    for (int i = 1; i < keysAdded; ++i) {
        greatest = std::max(greatest, keys[i].value);
    }
    return greatest;
}

bool AnimCurve::bindable(AnimCurveTable curves, int curveIndex, const char* ownerName, bool* animated) {
    if (curveIndex >= 0 && size_t(curveIndex) < curves.size()) {
        if (curves[size_t(curveIndex)].isAnimated()) *animated = true;
        return true;
    }
    logError(g_errorLog, "Curve %d of %s is outside the object's %zu curves", curveIndex, ownerName,
             curves.size());
    return false;
}
