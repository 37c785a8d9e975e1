#include "app/FrameStatistics.h"

#include <algorithm>
#include <vector>

void FrameStatistics::begin(long expectedFrames) {
    capacity = expectedFrames < 0 || expectedFrames > kMaxSamples ? kMaxSamples : std::max(expectedFrames, 1L);
    samples.reset(new float[static_cast<size_t>(capacity)]);
    count = 0;
    frames = 0;
    stride = 1;
}

void FrameStatistics::add(float frameMs) {
    const long index = frames++;
    minimum = index == 0 ? frameMs : std::min(minimum, frameMs);
    maximum = index == 0 ? frameMs : std::max(maximum, frameMs);
    if (!samples || index % stride != 0) return;
    if (count == capacity) {
        // The samples are frames 0, stride, 2 stride, ...: keep the even ones.
        long kept = 0;
        for (long i = 0; i < count; i += 2) samples[static_cast<size_t>(kept++)] = samples[static_cast<size_t>(i)];
        count = kept;
        stride *= 2;
        if (index % stride != 0) return;
    }
    samples[static_cast<size_t>(count++)] = frameMs;
}

bool FrameStatistics::summarize(float* minMs, float* medianMs, float* maxMs) const {
    if (frames == 0 || count == 0) return false;
    std::vector<float> sorted(samples.get(), samples.get() + count);
    std::sort(sorted.begin(), sorted.end());
    *minMs = minimum;
    *maxMs = maximum;
    const size_t mid = sorted.size() / 2;
    *medianMs = sorted.size() % 2 ? sorted[mid] : 0.5f * (sorted[mid - 1] + sorted[mid]);
    return true;
}
