/*
 * Keeps a bounded, evenly thinned sample of frame times beside exact totals, and sorts a copy of
 * it only in summarize.
 */
#include "app/FrameStatistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The nearest-rank percentile of sorted samples.
float percentile(const std::vector<float>& sorted, double percent) {
    // Example: 10 samples at 95 % give rank ceil(9.5) = 10, the largest; the clamp keeps the rank
    // from 1 to the sample count.
    const auto rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp(rank, size_t{1}, sorted.size()) - 1];
}

}  // namespace

void FrameStatistics::begin(long expectedFrames) {
    // A negative or too large count takes kMaxSamples; zero still gets room for one sample.
    capacity = expectedFrames < 0 || expectedFrames > kMaxSamples ? kMaxSamples : std::max(expectedFrames, 1L);
    samples.reset(new float[static_cast<size_t>(capacity)]);
    count = 0;
    frames = 0;
    stride = 1;
    stepTotal.fill(0.0);
}

void FrameStatistics::add(const FrameProfile::Record& frame) {
    for (size_t i = 0; i < stepTotal.size(); ++i) stepTotal[i] += frame.stepMs[i];
    add(frame.frameMs);
}

void FrameStatistics::add(float frameMs) {
    const long index = frames++;
    minimum = index == 0 ? frameMs : std::min(minimum, frameMs);
    maximum = index == 0 ? frameMs : std::max(maximum, frameMs);
    if (!samples || index % stride != 0) return;
    // Example with room for 4: frames 0 to 3 fill it; frame 4 keeps 0 and 2, stride becomes 2 and
    // 4 is stored; frame 6 is stored; frame 8 keeps 0 and 4, and is stored at stride 4.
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

bool FrameStatistics::summarize(Summary* summary) const {
    if (frames == 0 || count == 0) return false;
    std::vector<float> sorted(samples.get(), samples.get() + count);
    std::sort(sorted.begin(), sorted.end());
    summary->minMs = minimum;
    summary->maxMs = maximum;
    const size_t mid = sorted.size() / 2;
    // An even count takes the mean of the two middle samples.
    summary->medianMs = sorted.size() % 2 ? sorted[mid] : 0.5f * (sorted[mid - 1] + sorted[mid]);
    summary->p95Ms = percentile(sorted, 95.0);
    summary->p99Ms = percentile(sorted, 99.0);
    double total = 0.0;
    // Shares are of the summed step times, so together they come to 1 whenever any time was
    // recorded.
    for (double t : stepTotal) total += t;
    for (size_t i = 0; i < stepTotal.size(); ++i) {
        summary->stepShare[i] = total > 0.0 ? static_cast<float>(stepTotal[i] / total) : 0.0f;
    }
    return true;
}
