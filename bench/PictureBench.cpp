// Picture decoding speed on 1024 × 1024 images, in megapixels per second.
// Each reader is measured beside a reference on the same bytes: a plain loop
// for raw 32-bit TGA, and the JPEG library's own decode to RGB and RGBX for
// JPEG.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "render/PictureReader.h"
#include "resources/VirtualFile.h"
#include "support/PictureFixtures.h"

namespace {

constexpr int kSide = 1024;

void countPixels(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void decode(benchmark::State& state, const Bytes& bytes, Picture (*reader)(VirtualFile&, int, int)) {
    auto file = VirtualFile::openMemory("bench", bytes.data(), bytes.size());
    for (auto _ : state) {
        file->seek(0, 0);
        Picture picture = reader(*file, 1, Picture::kMaxSide);
        if (picture.isEmpty()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture.pixels.get());
    }
    countPixels(state);
}

const TestImage& image() {
    static const TestImage gradient = makeGradient(kSide, kSide);
    return gradient;
}

const Bytes& jpegBytes() {
    static const Bytes bytes = encodeJpeg(image(), 3, false, false, 90);
    return bytes;
}

void BM_DecodeBmp24(benchmark::State& state) { decode(state, encodeBmp(image()), readBmp); }
void BM_DecodeBmp8(benchmark::State& state) { decode(state, encodeBmp(makePattern(kSide, kSide, false, 200), {.bits = 8}), readBmp); }
void BM_DecodeTgaRaw32(benchmark::State& state) { decode(state, encodeTga(image(), {.depth = 32}), readTga); }
void BM_DecodeTgaRle24(benchmark::State& state) {
    decode(state, encodeTga(image(), {.imageType = 10, .depth = 24}), readTga);
}
void BM_DecodeTgaRle32(benchmark::State& state) {
    decode(state, encodeTga(makePattern(kSide, kSide, true, 16), {.imageType = 10, .depth = 32}), readTga);
}
void BM_DecodeJpeg(benchmark::State& state) { decode(state, jpegBytes(), readJpeg); }

// The straightforward decode of a bottom-up raw 32-bit TGA: one pixel at a
// time, blue-green-red-alpha bytes to a red-first word, rows flipped.
void BM_DecodeTgaRaw32Reference(benchmark::State& state) {
    const Bytes bytes = encodeTga(image(), {.depth = 32});
    for (auto _ : state) {
        const uint8_t* head = bytes.data();
        const int w = head[12] | head[13] << 8;
        const int h = head[14] | head[15] << 8;
        std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(w) * h]);
        const uint8_t* p = head + 18 + head[0];
        for (int row = 0; row < h; ++row) {
            uint32_t* out = pixels.get() + size_t(h - 1 - row) * w;
            for (int x = 0; x < w; ++x, p += 4) {
                out[x] = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
            }
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    countPixels(state);
}

// The JPEG library decoding the same file into one buffer, all rows asked for
// at once: three-byte RGB, and four-byte RGBX (the same size of output as
// the reader's pictures, with alpha 255 where the reader writes 0).
void decodeWithLibrary(benchmark::State& state, J_COLOR_SPACE space, size_t pixelBytes) {
    const Bytes& bytes = jpegBytes();
    for (auto _ : state) {
        jpeg_decompress_struct decoder;
        jpeg_error_mgr errors;
        decoder.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decoder);
        jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&decoder, TRUE);
        decoder.out_color_space = space;
        jpeg_start_decompress(&decoder);
        const size_t stride = size_t(decoder.output_width) * pixelBytes;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * decoder.output_height]);
        std::vector<JSAMPROW> rows(decoder.output_height);
        for (size_t y = 0; y < rows.size(); ++y) rows[y] = pixels.get() + y * stride;
        while (decoder.output_scanline < decoder.output_height) {
            jpeg_read_scanlines(&decoder, rows.data() + decoder.output_scanline,
                                decoder.output_height - decoder.output_scanline);
        }
        jpeg_finish_decompress(&decoder);
        jpeg_destroy_decompress(&decoder);
        benchmark::DoNotOptimize(pixels.get());
    }
    countPixels(state);
}

void BM_DecodeJpegLibraryRgb(benchmark::State& state) { decodeWithLibrary(state, JCS_RGB, 3); }
void BM_DecodeJpegLibraryRgbx(benchmark::State& state) { decodeWithLibrary(state, JCS_EXT_RGBX, 4); }

}  // namespace

BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTgaRaw32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTgaRaw32Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTgaRle24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTgaRle32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegLibraryRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegLibraryRgbx)->Unit(benchmark::kMillisecond);
