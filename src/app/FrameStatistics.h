// FrameStatistics: frame times of one loop phase, for --stats. Samples live in
// a buffer sized once when the phase starts; the frame path allocates nothing.
#pragma once

#include <memory>

class FrameStatistics {
public:
    static constexpr long kMaxSamples = 1 << 20;

    // Sizes the buffer for expectedFrames (or the maximum when unknown, < 0).
    void begin(long expectedFrames);
    void add(float frameMs);
    long sampleCount() const { return count; }
    // min, median and max in ms; false when there are no samples.
    bool summarize(float* minMs, float* medianMs, float* maxMs) const;

private:
    std::unique_ptr<float[]> samples;
    long capacity = 0;
    long count = 0;
};
