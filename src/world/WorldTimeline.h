// WorldTimeline: the scene switches of a show and the step that crosses them.
// A step runs from one timeline time to the next (milliseconds, scaled by
// animspeed / 25); it reports the fade distance of the nearest switch and the
// first switch it crosses, in the order the switches were defined.
//
// A switch is crossed when previous < time <= now, so a switch lying exactly
// on a frame boundary is crossed once; only the very first step also takes a
// switch at its start (previous <= time), so a switch at 0 is crossed by the
// first frame.
#pragma once

#include <array>
#include <cstddef>

class WorldTimeline {
public:
    static constexpr int kMaxSwitches = 64;
    static constexpr float kNoFade = 999999.0f;

    struct Switch {
        int scene;
        float time;     // scaled ms
        float fadeOut;  // seconds before the switch
        float fadeIn;   // seconds after it
    };
    struct Step {
        float distance;  // kNoFade, or the signed distance of the nearest fading switch
        int crossed;     // index of the switch crossed, -1 none
    };

    // Appends a switch at seconds x 1000; false when the table is full.
    bool add(int scene, float seconds, float fadeOut, float fadeIn);
    // Back to the first step.
    void restart() { firstStep = true; }
    // One step from previousMs to nowMs.
    Step step(float previousMs, float nowMs, float animSpeed);
    // The last switch at or before atMs (the latest time; the first defined
    // of equal times), or -1. Later steps no longer count as the first.
    int seek(float atMs, float animSpeed);

    int count() const { return switchCount; }
    const Switch& at(int i) const { return switches[static_cast<size_t>(i)]; }
    static float scale(float ms, float animSpeed) { return animSpeed * ms * 0.04f; }

private:
    std::array<Switch, kMaxSwitches> switches{};
    int switchCount = 0;
    bool firstStep = true;
};
