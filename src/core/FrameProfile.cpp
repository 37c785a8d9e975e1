/*
 * Times frames by charging the milliseconds since the last mark to whichever step was running.
 * endFrame copies the finished Record into a fixed ring and starts the next frame from the same
 * instant.
 */
#include "core/FrameProfile.h"

#include <chrono>

namespace {

double steadyClockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

constexpr const char* kStepNames[FrameProfile::kStepCount] = {
    "update", "scene", "shadows", "terrain", "effects", "overlay", "swap", "capture", "other",
};

}  // namespace

FrameProfile::FrameProfile() : clock(steadyClockMs) {}

// An empty clock falls back to the steady clock, so now() never calls an empty function.
void FrameProfile::setClock(Clock newClock) { clock = newClock ? std::move(newClock) : Clock(steadyClockMs); }

const char* FrameProfile::stepName(FrameStep step) {
    const auto index = static_cast<size_t>(step);
    return index < static_cast<size_t>(kStepCount) ? kStepNames[index] : "?";
}

void FrameProfile::beginFrame() {
    frame = Record();
    running = FrameStep::kOther;
    frameStart = now();
    lastMark = frameStart;
}

FrameStep FrameProfile::enter(FrameStep step) {
    const double t = now();
    // For example, marks at 10 ms and 14 ms with kScene running add 4 ms to scene.
    frame.stepMs[static_cast<size_t>(running)] += static_cast<float>(t - lastMark);
    lastMark = t;
    const FrameStep was = running;
    running = step;
    return was;
}

const FrameProfile::Record& FrameProfile::endFrame() {
    enter(FrameStep::kOther);
    frame.frameMs = static_cast<float>(lastMark - frameStart);
    Record& kept = ring[static_cast<size_t>(next)];
    kept = frame;
    next = (next + 1) % kHistory;
    if (count < kHistory) ++count;
    // The next frame starts now.
    frame = Record();
    frameStart = lastMark;
    return kept;
}

void FrameProfile::clear() {
    next = 0;
    count = 0;
}

const FrameProfile::Record& FrameProfile::record(int index) const {
    static const Record kNone;
    if (index < 0 || index >= count) return kNone;
    // Index 0 maps to the oldest frame. With next 3 and count 512, index 0 reads slot (3 - 512 + 0
    // + 512) % 512 = 3, the slot the next frame will overwrite.
    return ring[static_cast<size_t>((next - count + index + kHistory) % kHistory)];
}
