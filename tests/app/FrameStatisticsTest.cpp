#include "app/FrameStatistics.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FrameStatistics, CountsEveryFrameBeyondTheSampleBuffer) {
    // 2^20 + 55832 frames with an unknown limit: the buffer holds 2^20 samples.
    FrameStatistics stats;
    stats.begin(-1);
    const long frames = FrameStatistics::kMaxSamples + 55832;
    for (long i = 0; i < frames; ++i) stats.add(i == frames - 1 ? 0.5f : 10.0f + static_cast<float>(i % 3));
    EXPECT_EQ(stats.frameCount(), 1104408);
    EXPECT_LE(stats.sampleCount(), FrameStatistics::kMaxSamples);
    FrameStatistics::Summary s;
    ASSERT_TRUE(stats.summarize(&s));
    EXPECT_EQ(s.minMs, 0.5f);  // the last frame, which no sample holds
    EXPECT_EQ(s.maxMs, 12.0f);
    EXPECT_EQ(s.medianMs, 11.0f);
}

TEST(FrameStatistics, SamplesStayEvenlySpreadWhenTheBufferFills) {
    // Frame i takes i ms; a buffer of 4 keeps frames 0, 4 and 8 of ten.
    FrameStatistics stats;
    stats.begin(4);
    for (int i = 0; i < 10; ++i) stats.add(static_cast<float>(i));
    EXPECT_EQ(stats.frameCount(), 10);
    EXPECT_EQ(stats.sampleCount(), 3);
    FrameStatistics::Summary s;
    ASSERT_TRUE(stats.summarize(&s));
    EXPECT_EQ(s.minMs, 0.0f);
    EXPECT_EQ(s.medianMs, 4.0f);
    EXPECT_EQ(s.maxMs, 9.0f);

    // A new phase starts empty; within the buffer every frame is a sample.
    stats.begin(4);
    EXPECT_FALSE(stats.summarize(&s));
    for (float ms : {3.0f, 1.0f, 2.0f, 8.0f}) stats.add(ms);
    ASSERT_TRUE(stats.summarize(&s));
    EXPECT_EQ(stats.sampleCount(), 4);
    EXPECT_EQ(s.medianMs, 2.5f);
}

TEST(FrameStatistics, PercentilesByNearestRankAndStepShares) {
    struct Case {
        std::vector<float> frames;
        float p95, p99;
    } cases[] = {
        {{}, 0, 0},  // filled below: frames 1 .. 200 ms
        {{7.0f}, 7.0f, 7.0f},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 100}, 19.0f, 100.0f},
    };
    for (int i = 1; i <= 200; ++i) cases[0].frames.push_back(static_cast<float>(201 - i));
    cases[0].p95 = 190.0f;
    cases[0].p99 = 198.0f;
    for (const Case& c : cases) {
        FrameStatistics stats;
        stats.begin(-1);
        for (float ms : c.frames) stats.add(ms);
        FrameStatistics::Summary s;
        ASSERT_TRUE(stats.summarize(&s));
        EXPECT_EQ(s.p95Ms, c.p95) << c.frames.size() << " frames";
        EXPECT_EQ(s.p99Ms, c.p99) << c.frames.size() << " frames";
    }

    // Frames from a fake clock: scene 30 ms, swap 10 ms each; one hitch of 60 ms in capture.
    FrameStatistics stats;
    stats.begin(100);
    for (int i = 0; i < 100; ++i) {
        FrameProfile::Record r;
        r.stepMs[static_cast<size_t>(FrameStep::kScene)] = 30.0f;
        r.stepMs[static_cast<size_t>(FrameStep::kSwap)] = 10.0f;
        r.stepMs[static_cast<size_t>(FrameStep::kCapture)] = i == 50 ? 60.0f : 0.0f;
        r.frameMs = i == 50 ? 100.0f : 40.0f;
        stats.add(r);
    }
    FrameStatistics::Summary s;
    ASSERT_TRUE(stats.summarize(&s));
    EXPECT_EQ(s.medianMs, 40.0f);
    EXPECT_EQ(s.p99Ms, 40.0f);
    EXPECT_EQ(s.maxMs, 100.0f);
    EXPECT_FLOAT_EQ(s.stepShare[static_cast<size_t>(FrameStep::kScene)], 3000.0f / 4060.0f);
    EXPECT_FLOAT_EQ(s.stepShare[static_cast<size_t>(FrameStep::kSwap)], 1000.0f / 4060.0f);
    EXPECT_FLOAT_EQ(s.stepShare[static_cast<size_t>(FrameStep::kCapture)], 60.0f / 4060.0f);
    EXPECT_EQ(s.stepShare[static_cast<size_t>(FrameStep::kUpdate)], 0.0f);
}
