// Language-text formatting: the cost of one checked message line.
#include <benchmark/benchmark.h>

#include "resources/TextReport.h"

static void BM_FormatText(benchmark::State& state) {
    char out[256];
    const TextArg args[] = {TextArg("data/textures/rock.bmp"), TextArg(42)};
    for (auto _ : state) {
        formatText(out, sizeof out, "Loading picture %s (%d)", args, 2);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FormatText);
