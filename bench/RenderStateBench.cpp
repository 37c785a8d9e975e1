// Render-state cache: setter calls per second with the mix of repeats a
// frame of meshes produces (most draws share the opaque state, some are
// translucent or additive, stencil and fog change rarely). GL is the stub
// table, so the figure is the cost of the cache itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/RenderContext.h"
#include "gl/GlApi.h"

namespace {

struct DrawState {
    DepthMode depth;
    WriteMode depthWrite, colourWrite;
    CullMode cull;
    BlendMode blend;
    LightingMode lighting;
    StencilFunction stencilFunc;
    int stencilRef;
    float fogStart, fogEnd;
};

std::vector<DrawState> makeFrame(int draws) {
    std::vector<DrawState> frame;
    frame.reserve(static_cast<size_t>(draws));
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % 100;
    };
    for (int i = 0; i < draws; ++i) {
        const uint32_t r = next();
        DrawState s{kDepthLessEqual, kWriteOn, kWriteOn, kCullBack, kBlendOpaque, kLightingOn, kStencilAlways, 0,
                    1.0f, 1000.0f};
        if (r >= 70 && r < 85) {  // translucent
            s = {kDepthLessEqual, kWriteOff, kWriteOn, kCullBack, kBlendTranslucent, kLightingOn, kStencilAlways, 0,
                 1.0f, 1000.0f};
        } else if (r >= 85 && r < 93) {  // additive, unlit
            s = {kDepthLessEqual, kWriteOff, kWriteOn, kCullOff, kBlendAdditive, kLightingOff, kStencilAlways, 0,
                 1.0f, 1000.0f};
        } else if (r >= 93) {  // alpha-tested, own fog range
            s = {kDepthLessEqual, kWriteOn, kWriteOn, kCullBack, kBlendAlphaTest, kLightingOn, kStencilEqual, 1,
                 5.0f, 200.0f};
        }
        frame.push_back(s);
    }
    return frame;
}

void BM_StateSetters(benchmark::State& state) {
    loadGlStub();
    RenderContext rc(1024, 768, 8);
    const std::vector<DrawState> frame = makeFrame(4096);
    for (auto _ : state) {
        for (const DrawState& s : frame) {
            rc.setRenderState(s.depth, s.depthWrite, s.colourWrite, s.cull, s.blend);
            rc.setLighting(s.lighting);
            rc.setStencilFunc(s.stencilFunc, s.stencilRef, -1);
            rc.setFogRange(s.fogStart, s.fogEnd);
        }
    }
    // 8 setter calls per draw (setRenderState counts as its five setters).
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.size()) * 8);
    const RenderContext::StateCounters& c = rc.stateCounters();
    state.counters["issued%"] = 100.0 * static_cast<double>(c.issued) / static_cast<double>(c.issued + c.skipped);
}
BENCHMARK(BM_StateSetters);

}  // namespace
