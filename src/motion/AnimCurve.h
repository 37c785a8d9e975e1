// AnimCurve: one keyframed scalar channel, Hermite segments whose tangents are
// given as angles in degrees. Each loaded object owns a table of curves; the
// owners (transform nodes, cameras, lights, materials, texture placements)
// hold for each channel the index of its curve in that table, or -1.
//
// Life: construct with the number of keys the object file announces, add the
// keys in increasing time order, finish once, then evaluate every frame.
// Evaluation remembers the segment it found, so time moving forward a little
// each frame costs a test of one or two segments.
//
// Owner rules, the same for every owner kind:
//  - bind(channel, index, curves): a curve with more than one key marks the
//    owner animated, whatever the channel; the index is stored only for the
//    owner's own channels. An index outside the table is refused (logged).
//  - update(curves, time, force): when animated or forced, each bound channel
//    takes its curve's value; otherwise channel values stay as they are.
//    A one-key curve thus applies only while another curve animates its owner.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

// Channel numbers, as stored in a curve and passed when it is bound.
enum AnimChannel : int {
    kChannelTranslateX = 0,  // transform node: translation x, y, z
    kChannelTranslateY = 1,
    kChannelTranslateZ = 2,
    kChannelRotateX = 3,  // transform node: rotation x, y, z (degrees)
    kChannelRotateY = 4,
    kChannelRotateZ = 5,
    kChannelScaleX = 6,  // transform node: scale x, y, z
    kChannelScaleY = 7,
    kChannelScaleZ = 8,
    kChannelVisibility = 9,  // transform node: meshes drawn while above 0
    kChannelFrameTranslateU = 10,  // texture placement
    kChannelFrameTranslateV = 11,
    kChannelFrameRotate = 12,  // degrees
    kChannelRepeatU = 13,
    kChannelRepeatV = 14,
    kChannelOffsetU = 15,
    kChannelOffsetV = 16,
    kChannelCoordinateRotate = 17,  // degrees
    kChannelLightRed = 20,  // light
    kChannelLightGreen = 21,
    kChannelLightBlue = 22,
    kChannelLightIntensity = 23,
    kChannelConeAngle = 24,  // degrees
    kChannelPenumbraAngle = 25,  // degrees
    kChannelFocalLength = 30,  // camera
    kChannelNearPlane = 31,
    kChannelFarPlane = 32,
    kChannelDiffuse = 40,  // material
    kChannelTransparency = 41,
    kChannelAmbientRed = 42,
    kChannelAmbientGreen = 43,
    kChannelAmbientBlue = 44,
    kChannelColourRed = 45,
    kChannelColourGreen = 46,
    kChannelColourBlue = 47,
    kChannelSpecularRed = 48,
    kChannelSpecularGreen = 49,
    kChannelSpecularBlue = 50,
    kChannelSpecularPower = 51,
};

class AnimCurve;
// An object's curve table, as the owners see it.
using AnimCurveTable = std::span<AnimCurve>;

class AnimCurve {
public:
    // Extrapolation before the first and after the last key.
    enum Infinity : int32_t {
        kCycle = 0,            // repeats with period timeSpan
        kCycleWithOffset = 1,  // repeats, each repetition shifted by valueSpan
        kOscillate = 2,        // forwards and backwards, period 2 timeSpan
        kLinear = 3,           // straight line through the end key with its slope
        kConstant = 4,         // the end key's value
    };                         // any other mode evaluates to 0 outside the keys

    struct Key {
        float time;
        float value;
        float inAngle;   // degrees
        float outAngle;  // degrees
        // The cubic of the segment starting here, in the time since this key:
        // ((k3 x + k2) x + k1) x + k0. The last key holds its constant value.
        float k3, k2, k1, k0;
    };

    // Allocates capacity key slots (none when capacity <= 0).
    AnimCurve(int capacity, int channel, int preInfinity, int postInfinity);

    // Appends a key; false (logged) when all capacity slots are taken.
    bool addKey(float time, float value, float inAngle, float outAngle);
    // Computes the segment cubics and the spans; once, after the last key.
    void finish();
    // The value at time t. Remembers the segment found for the next call.
    float evaluate(float t);

    bool isAnimated() const { return keysAdded > 1; }
    // The least / greatest key value; 999999 / -999999 without keys.
    float minimumValue() const;
    float maximumValue() const;

    int channel() const { return channelNumber; }
    int keyCount() const { return keysAdded; }
    int capacity() const { return keySlots; }
    const Key& key(int i) const { return keys[i]; }
    // Valid after finish().
    float firstTime() const { return timeFirst; }
    float lastTime() const { return timeLast; }
    float timeSpan() const { return timeRange; }    // lastTime - firstTime
    float valueSpan() const { return valueRange; }  // last key's value - first key's value

    // Owner rule helpers. bindable: index lies in the table (else logged,
    // naming the owner), and then sets *animated when that curve is animated
    // (never clears it). applyTo: value = curves[index] at time when index is
    // bound (not -1) and in the table; otherwise value is left alone.
    static bool bindable(AnimCurveTable curves, int curveIndex, const char* ownerName, bool* animated);
    static void applyTo(AnimCurveTable curves, int curveIndex, float time, float& value);

private:
    // Maps t outside the keys back into them by a cycling mode (counting the
    // periods for the offset mode); other modes leave t alone. False when
    // there is nothing to repeat (a zero time span).
    bool wrapTime(int mode, bool before, double& t, double& cycles) const;
    int findSegment(double t);

    int32_t preInfinity;
    int32_t postInfinity;
    int32_t keysAdded = 0;
    int32_t keySlots = 0;
    int32_t lastSegment = 0;  // segment found by the previous evaluation
    float timeFirst = 0.0f;
    float timeLast = 0.0f;
    float timeRange = 0.0f;
    float valueRange = 0.0f;
    float startSlope = 0.0f;
    float endSlope = 0.0f;
    std::unique_ptr<Key[]> keys;
    int32_t channelNumber;
    bool keysInOrder = true;  // set by finish(); enables the binary search
};

static_assert(sizeof(AnimCurve::Key) == 32, "a key is eight floats");

// ---------------------------------------------------------------------------

inline void AnimCurve::applyTo(AnimCurveTable curves, int curveIndex, float time, float& value) {
    if (curveIndex >= 0 && size_t(curveIndex) < curves.size()) {
        value = curves[size_t(curveIndex)].evaluate(time);
    }
}
