// Per-draw surface state: materials, texture binds and lights as the mesh
// drawing sets them. GL is the stub table, so the figures are the cost of
// the caches and of forming the values sent.
#include <benchmark/benchmark.h>

#include <vector>

#include "motion/Light.h"
#include "motion/Material.h"
#include "motion/TexturePlacement.h"
#include "render/RenderContext.h"
#include "gl/GlApi.h"

namespace {

Material makeMaterial(RenderContext& rc, int layer1) {
    const ColourRgba white{1, 1, 1, 1};
    Material::Textures textures;
    textures.layer1 = layer1;
    Material m("paint", Material::kDiffuseSpecular, white, white, &white, 0, 1, 20, textures);
    m.setRenderId(rc.createProgram(m));
    return m;
}

}  // namespace

// A material per draw, alternating between two (every call sends).
static void BM_SetMaterialSwitching(benchmark::State& state) {
    loadGlStub();
    RenderContext rc(640, 480, 8);
    const Material a = makeMaterial(rc, 0);
    const Material b = makeMaterial(rc, 1);
    for (auto _ : state) {
        rc.setMaterial(&a, 1);
        rc.setMaterial(&b, 1);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SetMaterialSwitching);

// The same material again (the cache answers).
static void BM_SetMaterialRepeated(benchmark::State& state) {
    loadGlStub();
    RenderContext rc(640, 480, 8);
    const Material a = makeMaterial(rc, 0);
    for (auto _ : state) {
        rc.setMaterial(&a, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetMaterialRepeated);

// Two textures with their placements alternating on unit 0.
static void BM_BindTextureSwitching(benchmark::State& state) {
    loadGlStub();
    RenderContext rc(640, 480, 8);
    TexturePlacement plain;
    TexturePlacement repeated;
    repeated.setValues(0, 0, 0, 2, 2, 0, 0, 0);
    for (auto _ : state) {
        rc.bindTexture(0, &plain, 1);
        rc.bindTexture(0, &repeated, 2);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_BindTextureSwitching);

// Eight point and spot lights switched on for a mesh, then off.
static void BM_EnableEightLights(benchmark::State& state) {
    loadGlStub();
    LightSlots slots;
    slots.allocate(8);
    std::vector<Light> lights;
    for (int i = 0; i < 8; ++i) {
        lights.emplace_back("lamp", -1, false, i % 2 ? Light::kSpot : Light::kPoint, ColourRgba{1, 1, 1, 1}, 1,
                            Light::kQuadratic, 40, 5, -1, false);
    }
    for (auto _ : state) {
        for (const Light& light : lights) slots.enable(light, nullptr);
        slots.disableAll();
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_EnableEightLights);
