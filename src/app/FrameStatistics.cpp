#include "app/FrameStatistics.h"

#include <algorithm>
#include <vector>

void FrameStatistics::begin(long expectedFrames) {
    capacity = expectedFrames < 0 || expectedFrames > kMaxSamples ? kMaxSamples : std::max(expectedFrames, 1L);
    samples.reset(new float[static_cast<size_t>(capacity)]);
    count = 0;
}

void FrameStatistics::add(float frameMs) {
    if (count < capacity) samples[static_cast<size_t>(count++)] = frameMs;
}

bool FrameStatistics::summarize(float* minMs, float* medianMs, float* maxMs) const {
    if (count == 0) return false;
    std::vector<float> sorted(samples.get(), samples.get() + count);
    std::sort(sorted.begin(), sorted.end());
    *minMs = sorted.front();
    *maxMs = sorted.back();
    size_t mid = sorted.size() / 2;
    *medianMs = sorted.size() % 2 ? sorted[mid] : 0.5f * (sorted[mid - 1] + sorted[mid]);
    return true;
}
