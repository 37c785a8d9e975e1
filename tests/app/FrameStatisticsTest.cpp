#include "app/FrameStatistics.h"

#include <gtest/gtest.h>

TEST(FrameStatistics, CountsEveryFrameBeyondTheSampleBuffer) {
    // 2^20 + 55832 frames with an unknown limit: the buffer holds 2^20 samples.
    FrameStatistics stats;
    stats.begin(-1);
    const long frames = FrameStatistics::kMaxSamples + 55832;
    for (long i = 0; i < frames; ++i) stats.add(i == frames - 1 ? 0.5f : 10.0f + static_cast<float>(i % 3));
    EXPECT_EQ(stats.frameCount(), 1104408);
    EXPECT_LE(stats.sampleCount(), FrameStatistics::kMaxSamples);
    float minMs = 0, medianMs = 0, maxMs = 0;
    ASSERT_TRUE(stats.summarize(&minMs, &medianMs, &maxMs));
    EXPECT_EQ(minMs, 0.5f);  // the last frame, which no sample holds
    EXPECT_EQ(maxMs, 12.0f);
    EXPECT_EQ(medianMs, 11.0f);
}

TEST(FrameStatistics, SamplesStayEvenlySpreadWhenTheBufferFills) {
    // Frame i takes i ms; a buffer of 4 keeps frames 0, 4 and 8 of ten.
    FrameStatistics stats;
    stats.begin(4);
    for (int i = 0; i < 10; ++i) stats.add(static_cast<float>(i));
    EXPECT_EQ(stats.frameCount(), 10);
    EXPECT_EQ(stats.sampleCount(), 3);
    float minMs = 0, medianMs = 0, maxMs = 0;
    ASSERT_TRUE(stats.summarize(&minMs, &medianMs, &maxMs));
    EXPECT_EQ(minMs, 0.0f);
    EXPECT_EQ(medianMs, 4.0f);
    EXPECT_EQ(maxMs, 9.0f);

    // A new phase starts empty; within the buffer every frame is a sample.
    stats.begin(4);
    EXPECT_FALSE(stats.summarize(&minMs, &medianMs, &maxMs));
    for (float ms : {3.0f, 1.0f, 2.0f, 8.0f}) stats.add(ms);
    ASSERT_TRUE(stats.summarize(&minMs, &medianMs, &maxMs));
    EXPECT_EQ(stats.sampleCount(), 4);
    EXPECT_EQ(medianMs, 2.5f);
}
