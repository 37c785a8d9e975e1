// FrameStatistics: frame times of one loop phase, for --stats. Every frame is
// counted and the minimum and maximum are exact. Samples for the median live
// in a buffer sized once when the phase starts, so the frame path allocates
// nothing: while it has room it holds every frame; when it is full, every
// other sample is dropped and from then on only every second (then fourth,
// ...) frame is kept, so the samples stay evenly spread over the whole phase.
#pragma once

#include <memory>

class FrameStatistics {
public:
    static constexpr long kMaxSamples = 1 << 20;

    // Sizes the buffer for expectedFrames (or the maximum when unknown, < 0).
    void begin(long expectedFrames);
    void add(float frameMs);
    // Frames added since begin.
    long frameCount() const { return frames; }
    // Samples held for the median (at most the buffer's size).
    long sampleCount() const { return count; }
    // min and max of every frame and the median of the samples, in ms; false
    // when no frame was added.
    bool summarize(float* minMs, float* medianMs, float* maxMs) const;

private:
    std::unique_ptr<float[]> samples;
    long capacity = 0;
    long count = 0;
    long frames = 0;
    long stride = 1;  // every stride-th frame is sampled
    float minimum = 0.0f;
    float maximum = 0.0f;
};
