// Archive entries: decoding throughput of what the pack tool stores for a
// realistic mix (a 24-bit BMP texture, command scripts, a binary mesh of
// floats) at its two levels (the second argument: 0 fast, the default; 1
// best) in MB/s of output, beside zlib's inflate of the same bytes
// compressed at level 9 and a plain memcpy. Counters: ratio (stored size /
// file size, the 20-byte header included) and gzip9 (gzip -9's ratio, its
// 18-byte wrapper included); the label shows the stages chosen.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "resources/ArchiveDecoder.h"
#include "tools/ArchiveEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes* b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void putFloat(Bytes* b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}

// 256 x 256 24-bit BMP: a stone-like texture of smooth value noise in a few
// octaves, mortar lines and a little grain in each channel.
Bytes textureBmp() {
    const int size = 256;
    std::mt19937 random(11);
    const int cells = 130;  // enough that no octave repeats across the picture
    std::vector<float> lattice(cells * cells);
    for (float& v : lattice) v = static_cast<float>(random() % 1000) / 1000.0f;
    auto noise = [&](float x, float y) {
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        const float fx = x - ix, fy = y - iy;
        auto at = [&](int a, int b) { return lattice[static_cast<size_t>(b * cells + a)]; };
        const float top = at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx;
        const float bottom = at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    };
    Bytes b = {'B', 'M'};
    put32(&b, 54 + size * size * 3);
    put32(&b, 0);
    put32(&b, 54);
    put32(&b, 40);
    put32(&b, size);
    put32(&b, size);
    put16(&b, 1);
    put16(&b, 24);
    for (int i = 0; i < 6; ++i) put32(&b, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float v = 0.55f * noise(x / 32.0f, y / 32.0f) + 0.3f * noise(x / 8.0f + 9, y / 8.0f) +
                      0.15f * noise(x / 2.0f, y / 2.0f);
            if (y % 64 < 3 || (x + (y / 64) * 32) % 64 < 3) v = 0.2f;  // mortar
            const int base = static_cast<int>(v * 200.0f);
            for (int offset : {-20, -5, 10}) {  // B, G, R, each with its own grain
                const int grain = static_cast<int>(random() % 5) - 2;
                b.push_back(static_cast<uint8_t>(std::clamp(base + offset + grain, 0, 255)));
            }
        }
    }
    return b;
}

// Scene and effects commands, as the show's scripts hold them.
Bytes scripts() {
    std::mt19937 random(12);
    std::string text = "; scene script\r\n";
    const char* objects[] = {"tree", "rock", "house", "lamp", "car", "fence", "bird"};
    for (int scene = 0; scene < 40; ++scene) {
        text += "\r\nBeginScene(" + std::to_string(scene) + ", " + std::to_string(scene * 12000) + ")\r\n";
        for (int i = 0; i < 25; ++i) {
            const char* o = objects[random() % 7];
            char line[200];
            std::snprintf(line, sizeof line, "AddObject(\"data/objects/%s%02u.fob\", %u, %.2f, %.2f, %.2f)\r\n", o,
                          static_cast<unsigned>(random() % 12), static_cast<unsigned>(random() % 3),
                          (random() % 2000) / 10.0 - 100, (random() % 500) / 10.0, (random() % 2000) / 10.0 - 100);
            text += line;
        }
        text += "SetFog(true, 0xFF8090A0, 0.0015)\r\nSetMusic(\"data/music/theme.xm\", 1)\r\nEndScene()\r\n";
    }
    return Bytes(text.begin(), text.end());
}

// A 96 x 96 height-field mesh: positions, normals and texture coordinates
// as floats, then 16-bit triangle indices.
Bytes mesh() {
    const int n = 96;
    Bytes b;
    put32(&b, n * n);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const float h = 3.0f * std::sin(x * 0.17f) * std::cos(z * 0.11f);
            putFloat(&b, x * 0.5f);
            putFloat(&b, h);
            putFloat(&b, z * 0.5f);
            const float nx = -0.51f * std::cos(x * 0.17f) * std::cos(z * 0.11f);
            const float nz = 0.33f * std::sin(x * 0.17f) * std::sin(z * 0.11f);
            const float length = std::sqrt(nx * nx + 1 + nz * nz);
            putFloat(&b, nx / length);
            putFloat(&b, 1 / length);
            putFloat(&b, nz / length);
            putFloat(&b, x / float(n - 1));
            putFloat(&b, z / float(n - 1));
        }
    }
    put32(&b, (n - 1) * (n - 1) * 6);
    for (int z = 0; z + 1 < n; ++z) {
        for (int x = 0; x + 1 < n; ++x) {
            const int i = z * n + x;
            for (int v : {i, i + n, i + 1, i + 1, i + n, i + n + 1}) put16(&b, static_cast<uint32_t>(v));
        }
    }
    return b;
}

struct Sample {
    Bytes data;
    ArchiveEncoder::Choice stored[2];  // fast, best
    Bytes deflated;  // zlib stream, level 9
    size_t gzipBytes;
};

Sample& sample(int kind) {
    static Sample samples[4];
    Sample& s = samples[kind];
    if (!s.data.empty()) return s;
    if (kind == 3) {
        for (int k = 0; k < 3; ++k) s.data.insert(s.data.end(), sample(k).data.begin(), sample(k).data.end());
    } else {
        s.data = kind == 0 ? textureBmp() : kind == 1 ? scripts() : mesh();
    }
    s.stored[0] = ArchiveEncoder::encode(s.data.data(), s.data.size(), ArchiveEncoder::Level::kFast);
    s.stored[1] = ArchiveEncoder::encode(s.data.data(), s.data.size(), ArchiveEncoder::Level::kBest);
    uLongf length = compressBound(s.data.size());
    s.deflated.resize(length);
    compress2(s.deflated.data(), &length, s.data.data(), s.data.size(), 9);
    s.deflated.resize(length);
    // gzip -9: the same deflate data in an 18-byte gzip wrapper.
    s.gzipBytes = length - 6 + 18;
    return s;
}

const char* const kKinds[] = {"texture", "scripts", "mesh", "mix"};

void setCounters(benchmark::State& state, const Sample& s, const ArchiveEncoder::Choice& stored) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
    state.counters["ratio"] = static_cast<double>(stored.stored.size()) / static_cast<double>(s.data.size());
    state.counters["gzip9"] = static_cast<double>(s.gzipBytes) / static_cast<double>(s.data.size());
}

void BM_ArchiveDecode(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)));
    const ArchiveEncoder::Choice& stored = s.stored[state.range(1)];
    ArchiveDecoder decoder;
    for (auto _ : state) {
        if (!stored.compressed) {
            Bytes copy(stored.stored);
            benchmark::DoNotOptimize(copy.data());
            continue;
        }
        if (!decoder.decodeEntry(stored.stored.data(), stored.stored.size())) state.SkipWithError("damaged");
        benchmark::DoNotOptimize(decoder.output().data());
    }
    setCounters(state, s, stored);
    std::string label = std::string(kKinds[state.range(0)]) + (state.range(1) ? " best" : " fast");
    if (stored.compressed) {
        label += " stages";
        for (int step = 0; step < 4; ++step) label += " " + std::to_string(ArchiveDecoder::stageAt(stored.stages, step));
    } else {
        label += " plain";
    }
    state.SetLabel(label);
}
BENCHMARK(BM_ArchiveDecode)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_ZlibInflate(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)));
    Bytes out(s.data.size());
    for (auto _ : state) {
        uLongf length = out.size();
        uncompress(out.data(), &length, s.deflated.data(), s.deflated.size());
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, s, s.stored[0]);
    state.SetLabel(kKinds[state.range(0)]);
}
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)));
    Bytes out(s.data.size());
    for (auto _ : state) {
        std::memcpy(out.data(), s.data.data(), s.data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
    state.SetLabel(kKinds[state.range(0)]);
}
BENCHMARK(BM_Memcpy)->Arg(3)->Unit(benchmark::kMicrosecond);

// The pack tool's search over every pipeline at the best level, in MB/s of input.
void BM_PackSmallest(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ArchiveEncoder::Choice choice =
            ArchiveEncoder::encode(s.data.data(), s.data.size(), ArchiveEncoder::Level::kBest);
        benchmark::DoNotOptimize(choice.stored.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
    state.SetLabel(kKinds[state.range(0)]);
}
BENCHMARK(BM_PackSmallest)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
