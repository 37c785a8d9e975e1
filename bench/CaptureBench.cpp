// The capture's share of a frame: the sound of one 40 ms frame of looping
// music rendered and written (to /dev/null, so the disk does not count).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/AudioCapture.h"

static void BM_CaptureSoundOfOneFrame(benchmark::State& state) {
    AudioCapture capture;
    capture.openWav("/dev/null");
    std::vector<int16_t> music(static_cast<size_t>(AudioCapture::kRate) * AudioCapture::kChannels * 3, 1000);
    capture.setMusic(std::move(music), true);
    capture.playFrom(0);
    for (auto _ : state) capture.addTime(40.0f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureSoundOfOneFrame);
