// Frame profiles on a fake clock: steps timed exclusively, nesting, the rest
// charged to "other", and the ring of the last frames.
#include "core/FrameProfile.h"

#include <gtest/gtest.h>

namespace {

double fakeNow = 0.0;
double fakeClock() { return fakeNow; }

class FrameProfileTest : public ::testing::Test {
protected:
    FrameProfileTest() {
        fakeNow = 1000.0;
        profile.setClock(fakeClock);
    }
    float step(const FrameProfile::Record& r, FrameStep s) const { return r.stepMs[static_cast<size_t>(s)]; }

    FrameProfile profile;
};

TEST_F(FrameProfileTest, NestedStepsAreTimedExclusivelyAndAddUpToTheFrame) {
    profile.beginFrame();
    fakeNow += 1.0;  // other
    {
        FrameStepScope scene(&profile, FrameStep::kScene);
        fakeNow += 4.0;
        {
            FrameStepScope shadows(&profile, FrameStep::kShadows);
            fakeNow += 2.5;
        }
        fakeNow += 3.0;  // back in the scene
        FrameStepScope none(nullptr, FrameStep::kTerrain);  // a null profile times nothing
        fakeNow += 0.5;
    }
    {
        FrameStepScope swap(&profile, FrameStep::kSwap);
        fakeNow += 6.0;
    }
    fakeNow += 0.25;  // other
    const FrameProfile::Record& r = profile.endFrame();
    EXPECT_FLOAT_EQ(r.frameMs, 17.25f);
    EXPECT_FLOAT_EQ(step(r, FrameStep::kScene), 7.5f);
    EXPECT_FLOAT_EQ(step(r, FrameStep::kShadows), 2.5f);
    EXPECT_FLOAT_EQ(step(r, FrameStep::kSwap), 6.0f);
    EXPECT_FLOAT_EQ(step(r, FrameStep::kOther), 1.25f);
    EXPECT_FLOAT_EQ(step(r, FrameStep::kTerrain), 0.0f);
    float sum = 0.0f;
    for (float ms : r.stepMs) sum += ms;
    EXPECT_FLOAT_EQ(sum, r.frameMs);

    // The next frame starts where this one ended: time between turns is not lost.
    fakeNow += 2.0;
    EXPECT_FLOAT_EQ(profile.endFrame().frameMs, 2.0f);
    EXPECT_FLOAT_EQ(step(profile.record(1), FrameStep::kOther), 2.0f);
    EXPECT_FLOAT_EQ(step(profile.record(1), FrameStep::kScene), 0.0f);
}

TEST_F(FrameProfileTest, TheRingKeepsTheLastFramesOldestFirst) {
    profile.beginFrame();
    const int frames = FrameProfile::kHistory + 7;
    for (int i = 0; i < frames; ++i) {
        fakeNow += i;
        profile.endFrame();
    }
    ASSERT_EQ(profile.recordCount(), FrameProfile::kHistory);
    EXPECT_FLOAT_EQ(profile.record(0).frameMs, 7.0f);
    EXPECT_FLOAT_EQ(profile.record(FrameProfile::kHistory - 1).frameMs, static_cast<float>(frames - 1));
    EXPECT_FLOAT_EQ(profile.record(-1).frameMs, 0.0f);  // outside the ring: an empty frame
    EXPECT_FLOAT_EQ(profile.record(FrameProfile::kHistory).frameMs, 0.0f);
    profile.clear();
    EXPECT_EQ(profile.recordCount(), 0);
    EXPECT_STREQ(FrameProfile::stepName(FrameStep::kCapture), "capture");
}

}  // namespace
