// Texture preparation: the in-place mipmap chain of a 1024 × 1024 image, and
// the cost of creating textures while many others are registered (each
// creation searches the registry for a texture to share).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/RenderContext.h"
#include "render/TextureManager.h"
#include "gl/GlRecorder.h"
#include "support/PictureFixtures.h"

namespace {

void BM_MipmapChain(benchmark::State& state) {
    const TestImage source = makeGradient(1024, 1024);
    std::vector<uint32_t> pixels(source.pixels.size());
    for (auto _ : state) {
        state.PauseTiming();
        pixels = source.pixels;
        state.ResumeTiming();
        int width = 1024, height = 1024;
        while (width > 1 || height > 1) TextureManager::halveImage(pixels.data(), width, height);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["MP/s"] = benchmark::Counter(1024.0 * 1024.0 * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Texture filter 2: one mipmap level per texture.
RenderOptions oneLevel() {
    RenderOptions options;
    options.textures.filter = 2;
    return options;
}

void BM_CreateWithRegisteredTextures(benchmark::State& state) {
    GlRecorder rec;
    rec.setInteger(GL_MAX_TEXTURE_SIZE, 4096);
    RenderContext rc(64, 64, 0, oneLevel());  // one level: the search dominates
    std::vector<std::unique_ptr<TextureManager>> others;
    for (int i = 0; i < state.range(0); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "textures/other%d.bmp", i);
        others.push_back(std::make_unique<TextureManager>(&rc));
        others.back()->createTexture(name, 1, 1, 0, 0, false, 0, 0, 1.0f);
    }
    for (auto _ : state) {
        TextureManager fresh(&rc);
        fresh.createTexture("textures/fresh.bmp", 1, 1, 0, 0, false, 0, 0, 1.0f);
        benchmark::DoNotOptimize(fresh.entry(0).glTexture);
        rec.clear();
    }
    others.clear();
}

// Loading a whole scene's textures: n creations with distinct names, then
// their destruction; each creation searches the registry and each
// destruction removes the manager's registrations.
void BM_CreateAndDestroyManyTextures(benchmark::State& state) {
    GlRecorder rec;
    rec.setInteger(GL_MAX_TEXTURE_SIZE, 4096);
    RenderContext rc(64, 64, 0, oneLevel());
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("textures/scene/texture" + std::to_string(i) + ".bmp");
    std::vector<std::unique_ptr<TextureManager>> managers;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            managers.push_back(std::make_unique<TextureManager>(&rc));
            managers.back()->createTexture(names[static_cast<size_t>(i)].c_str(), 1, 1, 0, 0, false, 0, 0, 1.0f);
            if (i % 64 == 63) rec.clear();
        }
        managers.clear();
        rec.clear();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_MipmapChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateWithRegisteredTextures)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateAndDestroyManyTextures)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
