// FrameStatistics: frame times of one loop phase, for --stats. Every frame is
// counted and the minimum, the maximum and the time of each step are exact.
// Samples for the median and the percentiles live in a buffer sized once
// when the phase starts, so the frame path allocates nothing: while it has
// room it holds every frame; when it is full, every other sample is dropped
// and from then on only every second (then fourth, ...) frame is kept, so the
// samples stay evenly spread over the whole phase.
#pragma once

#include <array>
#include <memory>

#include "core/FrameProfile.h"

class FrameStatistics {
public:
    static constexpr long kMaxSamples = 1 << 20;

    struct Summary {
        float minMs = 0.0f;
        float medianMs = 0.0f;
        float p95Ms = 0.0f;  // percentiles by nearest rank: the smallest sample
        float p99Ms = 0.0f;  // with at least 95 (99) % of the samples at or below it
        float maxMs = 0.0f;
        // Each step's share of the time of all frames, 0 to 1 (all 0 when the
        // frames took no time).
        std::array<float, FrameProfile::kStepCount> stepShare{};
    };

    // Sizes the buffer for expectedFrames (or the maximum when unknown, < 0).
    void begin(long expectedFrames);
    void add(float frameMs);
    // A frame with the time of each of its steps.
    void add(const FrameProfile::Record& frame);
    // Frames added since begin.
    long frameCount() const { return frames; }
    // Samples held for the median (at most the buffer's size).
    long sampleCount() const { return count; }
    // False when no frame was added.
    bool summarize(Summary* summary) const;

private:
    std::unique_ptr<float[]> samples;
    long capacity = 0;
    long count = 0;
    long frames = 0;
    long stride = 1;  // every stride-th frame is sampled
    float minimum = 0.0f;
    float maximum = 0.0f;
    std::array<double, FrameProfile::kStepCount> stepTotal{};
};
