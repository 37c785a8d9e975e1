// Terrain: one frame per iteration of a 257 x 257 fractal height field at
// 800 x 600 on SDL's offscreen driver (Mesa), the camera flying a fixed path
// low over it. BM_TerrainFrame draws the engine's terrain (walk, fans,
// command list, draw) with the bias that puts the split threshold at 2
// pixels; BM_TerrainFullGrid draws the whole grid as plain triangle strips
// from a static vertex buffer with the same lights and states. Counters:
// triangles per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "environment/Terrain.h"
#include "motion/Camera.h"
#include "motion/Light.h"
#include "render/Picture.h"
#include "render/RenderContext.h"
#include "support/PictureFixtures.h"

#include "BenchWindow.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSide = 256;
constexpr int kPathFrames = 64;
constexpr float kOpenAngle = 60.0f;
constexpr float kPixelError = 2.0f;
// One height level is one unit, so the cells' errors are world distances.
const TerrainExtent kExtent{-512.0f, 512.0f, -255.0f, 0.0f, -512.0f, 512.0f};

// threshold = kPixelError pixels at the screen's vertical scale.
float biasForPixels(float pixels) {
    const float scale = 1.0f / std::tan(kOpenAngle * 0.5f * 3.14159265f / 180.0f);
    return (0.5f * kHeight * scale) / pixels;
}

// Frame i of the path: along z low over the hills, turning gently.
std::unique_ptr<Camera> placeCamera(int frame) {
    auto camera = std::make_unique<Camera>("flight", -1, 1.0f, 4000.0f);
    camera->setOpenAngle(kOpenAngle);
    const float t = static_cast<float>(frame % kPathFrames) / kPathFrames;
    camera->move(200.0f * std::sin(6.2831853f * t), -300.0f, -600.0f + 900.0f * t);
    camera->rotate(20.0f, 25.0f * std::sin(6.2831853f * t * 2.0f), 0.0f);
    camera->update({}, {}, 0.0f);
    return camera;
}

Picture fractalPicture() {
    const TestImage heights = makeFractalHeights(kSide, 11);
    Picture p;
    p.allocate(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) p.row(y)[x] = heights.at(x, y);
    }
    return p;
}

// Runs body(rc) on an 800 x 600 offscreen GL context.
template <typename Body>
void withContext(benchmark::State& state, Body body) {
    const BenchWindow window(state, kWidth, kHeight);
    if (!window.ok()) return;
    RenderContext rc(kWidth, kHeight, 8);
    body(rc);
}

const float kFullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};

void beginFrame(RenderContext& rc, const Camera& camera) {
    rc.setViewport(kFullScreen);
    rc.beginView(&camera);
    rc.clearColour(0xFF406080u);
    rc.clearDepth();
}

void BM_TerrainFrame(benchmark::State& state) {
    withContext(state, [&state](RenderContext& rc) {
        Terrain terrain(&rc, 1, 2, 10000);
        if (!terrain.addHeights(fractalPicture(), nullptr, nullptr, kExtent, 1.0f)) {
            state.SkipWithError("no terrain");
            return;
        }
        Light sun("sun", -1, false, Light::kPoint, {1, 1, 1, 1}, 1.0f, Light::kNoDecay, 0, 0, -1, false);
        const Light* lights[] = {&sun};
        TerrainDrawOptions options;
        options.terrainBias = biasForPixels(kPixelError);
        int64_t triangles = 0;
        int frame = 0;
        for (auto _ : state) {
            const auto camera = placeCamera(frame++);
            beginFrame(rc, *camera);
            triangles += terrain.draw(*camera, lights, 0.0f, options);
            rc.finish();
        }
        state.counters["triangles/frame"] = static_cast<double>(triangles) / static_cast<double>(state.iterations());
        state.counters["bias"] = options.terrainBias;
    });
}
BENCHMARK(BM_TerrainFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TerrainFullGrid(benchmark::State& state) {
    withContext(state, [&state](RenderContext& rc) {
        // The same height field's grid points and normals, as the terrain places them.
        TerrainPatch patch;
        if (!patch.build(fractalPicture(), kExtent)) {
            state.SkipWithError("no height field");
            return;
        }
        const int columns = patch.columns();
        const int rows = patch.rows();
        std::vector<float> positions, normals;
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < columns; ++j) {
                const Vector3 p = patch.position(i, j);
                const Vector3& n = patch.normal(i, j);
                positions.insert(positions.end(), {p.x, p.y, p.z});
                normals.insert(normals.end(), {-n.x, n.y, -n.z});
            }
        }
        VertexArrays arrays;
        arrays.positions = positions.data();
        arrays.normals = normals.data();
        const int buffer = rc.createVertexBuffer(0, rows * columns, arrays);
        // One strip per row of cells, alternating between the row and the next.
        std::vector<std::vector<uint32_t>> strips(static_cast<size_t>(rows - 1));
        for (int i = 0; i + 1 < rows; ++i) {
            for (int j = 0; j < columns; ++j) {
                strips[static_cast<size_t>(i)].push_back(static_cast<uint32_t>((i + 1) * columns + j));
                strips[static_cast<size_t>(i)].push_back(static_cast<uint32_t>(i * columns + j));
            }
        }
        Light sun("sun", -1, false, Light::kPoint, {1, 1, 1, 1}, 1.0f, Light::kNoDecay, 0, 0, -1, false);
        int frame = 0;
        for (auto _ : state) {
            const auto camera = placeCamera(frame++);
            beginFrame(rc, *camera);
            rc.setLighting(kLightingOn);
            rc.setModelView(0, nullptr);
            rc.disableAllLights();
            rc.enableLight(sun);
            rc.setRenderState(kDepthLessEqual, kWriteOn, kWriteOn, kCullBack, kBlendOpaque);
            rc.setModelView(0, &camera->view());
            rc.useVertexBuffer(buffer);
            for (const std::vector<uint32_t>& strip : strips) rc.drawStrip(strip.data(), static_cast<int>(strip.size()));
            rc.finish();
        }
        state.counters["triangles/frame"] = 2.0 * (rows - 1) * (columns - 1);
    });
}
BENCHMARK(BM_TerrainFullGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
