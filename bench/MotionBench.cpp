// Motion: curve evaluation as frames advance, a whole animated hierarchy per
// frame, and frustum tests of bounding boxes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "motion/AnimCurve.h"
#include "motion/BoundingBox.h"
#include "motion/Camera.h"
#include "motion/TransformNode.h"

namespace {

constexpr float kFrameStep = 0.4f;  // 25 animation frames per second at 10 frames per time unit

AnimCurve makeCurve(std::mt19937& rng, int channel, int keys, int mode) {
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    std::uniform_real_distribution<float> angle(-60.0f, 60.0f);
    AnimCurve c(keys, channel, mode, mode);
    for (int k = 0; k < keys; ++k) {
        c.addKey(float(k) * 10.0f, value(rng), angle(rng), angle(rng));
    }
    c.finish();
    return c;
}

// Curves of range(0) keys, cycling or oscillating (range(1)), evaluated once
// per frame with time running forwards through many periods.
void BM_CurveEvaluateByFrame(benchmark::State& state) {
    std::mt19937 rng(1);
    const int mode = int(state.range(1));
    std::vector<AnimCurve> curves;
    for (int i = 0; i < 64; ++i) {
        curves.push_back(makeCurve(rng, i % 10, int(state.range(0)), mode));
    }
    float time = 0.0f;
    float sum = 0.0f;
    for (auto _ : state) {
        for (AnimCurve& c : curves) {
            sum += c.evaluate(time);
        }
        time += kFrameStep;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(curves.size()));
}
BENCHMARK(BM_CurveEvaluateByFrame)
    ->ArgNames({"keys", "mode"})
    ->Args({8, AnimCurve::kCycle})
    ->Args({200, AnimCurve::kCycle})
    ->Args({200, AnimCurve::kOscillate});

// A 1,000-node object: every node animated on nine channels, a few constrained,
// updated, constrained and prepared for the camera once per frame.
void BM_HierarchyFrame(benchmark::State& state) {
    constexpr int kNodes = 1000;
    std::mt19937 rng(2);
    std::vector<AnimCurve> curves;
    std::vector<TransformNode> nodes;
    nodes.reserve(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        const int parent = i == 0 ? -1 : int(rng() % unsigned(i));
        nodes.emplace_back("node", i % 3 == 0 ? TransformNode::kJoint : TransformNode::kTransform, parent);
        for (int channel = kChannelTranslateX; channel <= kChannelScaleZ; ++channel) {
            curves.push_back(makeCurve(rng, channel, 12, AnimCurve::kCycle));
        }
    }
    for (int i = 0; i < kNodes; ++i) {
        for (int channel = kChannelTranslateX; channel <= kChannelScaleZ; ++channel) {
            nodes[size_t(i)].bindCurve(channel, i * 9 + channel, curves);
        }
        if (i % 50 == 49) {
            nodes[size_t(i)].allocateConstraints(1);
            nodes[size_t(i)].addConstraint(int(rng() % 4), int(rng() % unsigned(kNodes)));
        }
    }
    std::vector<int> order(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        order[size_t(i)] = i;  // parents have smaller indices
    }
    TransformNode::makeBindPose(nodes, order);
    Camera camera("bench", -1, 1, 1000);
    camera.move(0, 0, -50);
    float time = 0.0f;
    for (auto _ : state) {
        for (TransformNode& n : nodes) {
            n.update(curves, nodes, time, false);
        }
        for (TransformNode& n : nodes) {
            n.applyConstraints(nodes);
        }
        camera.update({}, {}, time);
        for (TransformNode& n : nodes) {
            n.prepareForView(camera.view());
        }
        benchmark::DoNotOptimize(nodes.back().modelView());
        time += kFrameStep;
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_HierarchyFrame);

// Boxes scattered around a camera: roughly half in view, some across the near plane.
void BM_BoxPossiblyVisible(benchmark::State& state) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> place(-40.0f, 40.0f);
    std::uniform_real_distribution<float> size(0.5f, 8.0f);
    std::vector<BoundingBox> boxes(1024);
    for (BoundingBox& b : boxes) {
        const Vector3 c(place(rng), place(rng), place(rng) + 20);
        const float h = size(rng);
        b.extend(c - Vector3(h, h, h));
        b.extend(c + Vector3(h, h, h));
        b.makeCorners();
    }
    const FrustumBox frustum{-1.33f, 1.33f, -1, 1, 1, 100};
    Matrix4x3 modelView = Matrix4x3::identity();
    modelView.rotateEuler(0.1f, 0.2f, 0.0f);
    int visible = 0;
    for (auto _ : state) {
        for (const BoundingBox& b : boxes) {
            visible += b.isPossiblyVisible(modelView, frustum);
        }
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(state.iterations() * int64_t(boxes.size()));
}
BENCHMARK(BM_BoxPossiblyVisible);

}  // namespace
