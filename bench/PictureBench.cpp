// Picture decoding speed on 1024 × 1024 images, in megapixels per second.
#include <benchmark/benchmark.h>

#include "render/PictureReader.h"
#include "resources/VirtualFile.h"
#include "support/PictureFixtures.h"

namespace {

constexpr int kSide = 1024;

void decode(benchmark::State& state, const Bytes& bytes, Picture (*reader)(VirtualFile&, int)) {
    auto file = VirtualFile::openMemory("bench", bytes.data(), bytes.size());
    for (auto _ : state) {
        file->seek(0, 0);
        Picture picture = reader(*file, 1);
        if (picture.isEmpty()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture.pixels.get());
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

const TestImage& image() {
    static const TestImage gradient = makeGradient(kSide, kSide);
    return gradient;
}

void BM_DecodeBmp24(benchmark::State& state) { decode(state, encodeBmp(image()), readBmp); }
void BM_DecodeBmp8(benchmark::State& state) { decode(state, encodeBmp(makePattern(kSide, kSide, false, 200), {.bits = 8}), readBmp); }
void BM_DecodeTgaRaw32(benchmark::State& state) { decode(state, encodeTga(image(), {.depth = 32}), readTga); }
void BM_DecodeTgaRle24(benchmark::State& state) {
    decode(state, encodeTga(image(), {.imageType = 10, .depth = 24}), readTga);
}
void BM_DecodeJpeg(benchmark::State& state) { decode(state, encodeJpeg(image(), 3, false, false, 90), readJpeg); }

}  // namespace

BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTgaRaw32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTgaRle24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
