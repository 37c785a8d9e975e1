// The timeline step: fades around a switch, which switch a step crosses, and
// the first step that also takes a switch at its very start.
#include "world/WorldTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float fadeOf(const WorldTimeline::Step& s) { return std::fmin(1.0f, std::fabs(s.distance) * 0.001f); }

}  // namespace

TEST(WorldTimeline, FadesOutBeforeAndInAfterASwitch) {
    // Scene 1 at 10 s, fading out over 1 s and back in over 2 s.
    WorldTimeline t;
    ASSERT_TRUE(t.add(1, 10.0f, 1.0f, 2.0f));
    struct Case {
        float nowMs;
        float fade;
    } cases[] = {{5000, 1.0f}, {9000, 1.0f}, {9500, 0.5f}, {9900, 0.1f}, {10000, 0.0f},
                 {11000, 0.5f}, {11500, 0.75f}, {12000, 1.0f}, {20000, 1.0f}};
    for (const Case& c : cases) {
        WorldTimeline::Step s = t.step(c.nowMs - 10.0f, c.nowMs, 25.0f);
        EXPECT_NEAR(fadeOf(s), c.fade, 1e-4f) << c.nowMs;
    }
    // No positive fades: no fade at all.
    WorldTimeline plain;
    plain.add(1, 3.0f, 0.0f, 0.0f);
    EXPECT_EQ(plain.step(0, 3000, 25.0f).distance, WorldTimeline::kNoFade);
}

TEST(WorldTimeline, CrossingRules) {
    // Frames of 100 ms over switches at 0, 0.3 s and (both crossed by one long step) 1.0 and 1.05 s.
    WorldTimeline t;
    t.add(4, 0.0f, 0, 0);
    t.add(1, 0.3f, 0, 0);
    t.add(2, 1.0f, 0, 0);
    t.add(3, 1.05f, 0, 0);
    EXPECT_EQ(t.step(0, 0, 25.0f).crossed, 0);    // the first frame (0 ms) takes the switch at 0
    EXPECT_EQ(t.step(0, 100, 25.0f).crossed, -1); // ... and the next one does not take it again
    EXPECT_EQ(t.step(200, 300, 25.0f).crossed, 1);   // a switch on a frame's end is crossed by that frame
    EXPECT_EQ(t.step(300, 400, 25.0f).crossed, -1);  // ... and not again by the next
    EXPECT_EQ(t.step(900, 1100, 25.0f).crossed, 2);  // of two crossed at once the first defined counts
    EXPECT_EQ(t.step(1100, 1200, 25.0f).crossed, -1);

    // animspeed 50 runs the timeline twice as fast as the clock.
    WorldTimeline fast;
    fast.add(1, 1.0f, 0, 0);
    fast.step(0, 0, 50.0f);
    EXPECT_EQ(fast.step(400, 500, 50.0f).crossed, 0);

    // The table holds 64 switches.
    WorldTimeline full;
    for (int i = 0; i < WorldTimeline::kMaxSwitches; ++i) ASSERT_TRUE(full.add(0, float(i), 0, 0));
    EXPECT_FALSE(full.add(0, 99.0f, 0, 0));
    EXPECT_EQ(full.count(), WorldTimeline::kMaxSwitches);
}

TEST(WorldTimeline, SeekFindsTheLastSwitchPassed) {
    WorldTimeline t;
    t.add(1, 5.0f, 1, 1);
    t.add(2, 5.0f, 1, 1);
    t.add(0, 10.0f, 1, 1);
    EXPECT_EQ(t.seek(4999.0f, 25.0f), -1);
    EXPECT_EQ(t.seek(5000.0f, 25.0f), 0);  // equal times: the first defined, as playing would take it
    EXPECT_EQ(t.seek(9999.0f, 25.0f), 0);
    EXPECT_EQ(t.seek(12000.0f, 25.0f), 2);
    EXPECT_EQ(t.seek(2500.0f, 50.0f), 0);
    // After a seek the next step is not a first step: a switch at its start is not taken again.
    EXPECT_EQ(t.step(5000.0f, 5040.0f, 25.0f).crossed, -1);
}
