/*
 * Keeps the scene switches in adding order, each time turned into milliseconds, and per frame
 * reports the first switch the clock crossed and the nearest fade as a signed fraction of its
 * length. A seek sets the position without reporting crossings.
 */
#include "world/WorldTimeline.h"

bool WorldTimeline::add(int scene, float seconds, float fadeOut, float fadeIn) {
    // A full table refuses rather than overwrites.
    if (switchCount >= kMaxSwitches) return false;
    // Only the switch time is converted; the fade lengths stay as given and divide the gap
    // directly.
    switches[static_cast<size_t>(switchCount++)] = {scene, seconds * 1000.0f, fadeOut, fadeIn};
    return true;
}

WorldTimeline::Step WorldTimeline::step(float previousMs, float nowMs, float animSpeed) {
    const float p = scale(previousMs, animSpeed);
    const float n = scale(nowMs, animSpeed);
    const bool first = firstStep;
    firstStep = false;
    float best = kNoFade;
    Step result{kNoFade, -1};
    for (int i = 0; i < switchCount; ++i) {
        const Switch& s = switches[static_cast<size_t>(i)];
        const float g = s.time - n;
        // Before a switch the distance is positive: a gap of 500 with fadeOut 2000 gives 0.25.
        if (g > 0.0f && s.fadeOut > 0.0f) {
            const float q = g / s.fadeOut;
            if (q < best) {
                best = q;
                result.distance = q;
            }
        }
        // At or after a switch it is negative, compared by magnitude with the fade-outs.
        if (g <= 0.0f && s.fadeIn > 0.0f) {
            const float q = g / s.fadeIn;
            if (-q < best) {
                best = -q;
                result.distance = q;
            }
        }
        // Only the first step counts a switch at exactly its start time, so a switch at 0 fires on
        // the first frame and none fires twice.
        const bool afterStart = first ? p <= s.time : p < s.time;
        if (afterStart && s.time <= n) {
            result.crossed = i;
            // Switches after the crossed one are not examined for fades.
            return result;
        }
    }
    return result;
}

int WorldTimeline::seek(float atMs, float animSpeed) {
    firstStep = false;
    const float n = scale(atMs, animSpeed);
    int found = -1;
    for (int i = 0; i < switchCount; ++i) {
        const float t = switches[static_cast<size_t>(i)].time;
        // The latest switch at or before the time wins; on equal times the earlier added stays,
        // and -1 means none yet.
        if (t <= n && (found < 0 || t > switches[static_cast<size_t>(found)].time)) found = i;
    }
    return found;
}
