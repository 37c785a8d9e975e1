// Per-frame animation of lights, materials and texture placements: the cost
// of one update of an animated owner with every channel bound.
#include <benchmark/benchmark.h>

#include <vector>

#include "motion/Camera.h"
#include "motion/Light.h"
#include "motion/Material.h"
#include "motion/TexturePlacement.h"

namespace {

// Makes one curve per channel over the inclusive range, each with 8 keys at times 0 to 70. Values
// come from (k·7 + channel) % 5 × 0.2, so they lie in {0, 0.2, 0.4, 0.6, 0.8}; for channel 0, key
// 1 gives 7 % 5 = 2, which is 0.4.
std::vector<AnimCurve> curvesFor(int firstChannel, int lastChannel) {
    std::vector<AnimCurve> curves;
    for (int channel = firstChannel; channel <= lastChannel; ++channel) {
        curves.emplace_back(8, channel, 0, 0);
        for (int k = 0; k < 8; ++k) {
            curves.back().addKey(float(k * 10), float((k * 7 + channel) % 5) * 0.2f, 10, -10);
        }
        curves.back().finish();
    }
    return curves;
}

}  // namespace

static void BM_LightUpdate(benchmark::State& state) {
    // Curve i is bound to its own channel by index, so every channel in the range is animated.
    std::vector<AnimCurve> curves = curvesFor(kChannelLightRed, kChannelPenumbraAngle);
    std::vector<TransformNode> nodes;
    nodes.emplace_back("holder", TransformNode::kTransform, -1, Vector3(1, 2, 3));
    // The holder node gets an identity view before the light first reads it.
    nodes[0].prepareForView(Matrix4x3::identity());
    Light light("lamp", 0, true, Light::kSpot, {1, 1, 1, 1}, 1, Light::kQuadratic, 40, 5, -1, false);
    for (int i = 0; i < int(curves.size()); ++i) {
        light.bindCurve(curves[size_t(i)].channel(), i, curves);
    }
    float t = 0;
    for (auto _ : state) {
        light.update(curves, nodes, t, false);
        // Time steps by 0.4 up to about 70, the last key time, and then wraps to 0.
        t = t < 70 ? t + 0.4f : 0;
        benchmark::DoNotOptimize(light.range());
    }
}
BENCHMARK(BM_LightUpdate);

static void BM_MaterialUpdate(benchmark::State& state) {
    std::vector<AnimCurve> curves = curvesFor(kChannelDiffuse, kChannelSpecularPower);
    const ColourRgba white{1, 1, 1, 1};
    Material material("paint", Material::kDiffuseSpecular, white, white, &white, 0, 1, 20, {});
    for (int i = 0; i < int(curves.size()); ++i) {
        material.bindCurve(curves[size_t(i)].channel(), i, curves);
    }
    float t = 0;
    for (auto _ : state) {
        material.update(curves, t, false);
        t = t < 70 ? t + 0.4f : 0;
        benchmark::DoNotOptimize(material.diffuseOut());
    }
}
BENCHMARK(BM_MaterialUpdate);

static void BM_PlacementUpdate(benchmark::State& state) {
    std::vector<AnimCurve> curves = curvesFor(kChannelFrameTranslateU, kChannelCoordinateRotate);
    TexturePlacement placement;
    for (int i = 0; i < int(curves.size()); ++i) {
        placement.bindCurve(curves[size_t(i)].channel(), i, curves);
    }
    float t = 0;
    for (auto _ : state) {
        // A plain placement is updated with no camera.
        placement.update(curves, nullptr, t, false);
        t = t < 70 ? t + 0.4f : 0;
        benchmark::DoNotOptimize(placement.matrix());
    }
}
BENCHMARK(BM_PlacementUpdate);

static void BM_CubePlacementUpdate(benchmark::State& state) {
    // The camera is rotated and updated once, before timing starts, and time stays at 0, so every
    // iteration does the same cube-reflection work.
    Camera camera("spectatorcam", -1, 1, 100);
    camera.rotate(10, 20, 30);
    camera.update({}, {}, 0);
    TexturePlacement placement;
    placement.setMode(TexturePlacement::kCubeReflection);
    for (auto _ : state) {
        placement.update({}, &camera, 0, false);
        benchmark::DoNotOptimize(placement.matrix());
    }
}
BENCHMARK(BM_CubePlacementUpdate);
