// Vertex buffers on the machine's GL driver (Mesa's llvmpipe when headless):
// a frame of about 100k triangles (a 224 x 224 grid of quads with positions,
// normals and colours) drawn from client arrays against compiled arrays,
// waiting for the driver to finish each frame. Time per iteration is ms per
// frame. Skipped when no GL context can be made.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/RenderContext.h"
#include "gl/GlApi.h"

#include "BenchWindow.h"

namespace {

constexpr int kGrid = 224;  // quads per side: 2 x 224 x 224 = 100352 triangles
constexpr int kSize = 256;  // frame size in pixels

struct Mesh {
    std::vector<float> positions, normals, colours;
    std::vector<uint32_t> indices;
};

Mesh makeGrid() {
    Mesh mesh;
    const int side = kGrid + 1;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float fx = static_cast<float>(x) / kGrid * 2.0f - 1.0f;
            const float fy = static_cast<float>(y) / kGrid * 2.0f - 1.0f;
            mesh.positions.insert(mesh.positions.end(), {fx, fy, 0.0f});
            mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, 1.0f});
            mesh.colours.insert(mesh.colours.end(), {0.5f + 0.5f * fx, 0.5f + 0.5f * fy, 0.5f, 1.0f});
        }
    }
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            const uint32_t a = static_cast<uint32_t>(y * side + x);
            const uint32_t b = a + 1;
            const uint32_t c = a + static_cast<uint32_t>(side);
            const uint32_t d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    }
    return mesh;
}

void drawFrames(benchmark::State& state, bool compiled) {
    RenderOptions options;
    options.compiledArrays = compiled;
    const BenchWindow window(state, kSize, kSize);
    if (!window.ok()) return;
    {
        RenderContext rc(kSize, kSize, 8, options);
        gl.Viewport(0, 0, kSize, kSize);
        const Mesh mesh = makeGrid();
        VertexArrays arrays;
        arrays.positions = mesh.positions.data();
        arrays.normals = mesh.normals.data();
        arrays.colours = mesh.colours.data();
        const int buffer = rc.createVertexBuffer(0, static_cast<int>(mesh.positions.size() / 3), arrays);
        if (rc.vertexBuffer(buffer)->mode() != (compiled ? 1 : 0)) {
            state.SkipWithError("compiled arrays are not available");
            return;
        }
        rc.setCullMode(kCullOff);
        for (auto _ : state) {
            rc.clearColour(0);
            rc.clearDepth();
            rc.useVertexBuffer(buffer);
            rc.drawTriangles(mesh.indices.data(), static_cast<int>(mesh.indices.size()));
            rc.finish();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.indices.size() / 3));
    }
}

void BM_Frame100kTrianglesClientArrays(benchmark::State& state) { drawFrames(state, false); }
void BM_Frame100kTrianglesCompiledArrays(benchmark::State& state) { drawFrames(state, true); }
BENCHMARK(BM_Frame100kTrianglesClientArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame100kTrianglesCompiledArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
