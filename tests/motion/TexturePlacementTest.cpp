#include "motion/TexturePlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "motion/Camera.h"

namespace {

struct Uv {
    float u, v;
};

Uv place(const TexturePlacement& p, Uv in) {
    const Vector3 out = p.matrix().transformPoint({in.u, in.v, 0});
    return {out.x, out.y};
}

}  // namespace

TEST(TexturePlacementTest, ValuesMapCoordinates) {
    const struct {
        const char* what;
        float values[8];  // frame u, v, frame rotation, repeat u, v, offset u, v, uv rotation
        Uv in, out;
    } cases[] = {
        {"defaults", {0, 0, 0, 1, 1, 0, 0, 0}, {0.3f, 0.7f}, {0.3f, 0.7f}},
        {"repeat 2, 2", {0, 0, 0, 2, 2, 0, 0, 0}, {0.3f, 0.7f}, {0.6f, 0.4f}},  // (2u, 2v - 1)
        {"repeat 3, 1", {0, 0, 0, 3, 1, 0, 0, 0}, {0.5f, 0.5f}, {1.5f, 0.5f}},
        {"offset u 0.5", {0, 0, 0, 1, 1, 0.5f, 0, 0}, {0.3f, 0.7f}, {0.8f, 0.7f}},
        {"offset v 0.25", {0, 0, 0, 1, 1, 0, 0.25f, 0}, {0.3f, 0.7f}, {0.3f, 0.45f}},
        {"frame translate", {0.25f, 0.5f, 0, 1, 1, 0, 0, 0}, {0.3f, 0.7f}, {0.05f, 1.2f}},
        // Rotations turn about the texture's centre, clockwise in stored coordinates.
        {"frame rotate 90 centre", {0, 0, 90, 1, 1, 0, 0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {"frame rotate 90", {0, 0, 90, 1, 1, 0, 0, 0}, {1, 0.5f}, {0.5f, 0}},
        {"uv rotate 90", {0, 0, 0, 1, 1, 0, 0, 90}, {1, 0.5f}, {0.5f, 0}},
        {"uv rotate 180", {0, 0, 0, 1, 1, 0, 0, 180}, {0.2f, 0.9f}, {0.8f, 0.1f}},
    };
    for (const auto& c : cases) {
        TexturePlacement p;
        const float* v = c.values;
        p.setValues(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        const Uv out = place(p, c.in);
        EXPECT_NEAR(out.u, c.out.u, 1e-5f) << c.what;
        EXPECT_NEAR(out.v, c.out.v, 1e-5f) << c.what;
    }
    // Unrotated placements keep exact values, the defaults the exact identity.
    TexturePlacement defaults;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(defaults.matrix().m[i], Matrix4x3::identity().m[i]) << i;
    }
}

TEST(TexturePlacementTest, ConstructionTakesTheMipmapBias) {
    // A bias other than the default shows it is the argument that is kept.
    const TexturePlacement p(0.35f);
    EXPECT_EQ(p.lodBias(), 0.35f);
    EXPECT_EQ(p.mode(), TexturePlacement::kTextureCoordinates);
    EXPECT_FALSE(p.isAnimated());
    EXPECT_EQ(TexturePlacement().lodBias(), TexturePlacement::kDefaultMipmapBias);
}

TEST(TexturePlacementTest, CurvesAnimateTheMatrix) {
    std::vector<AnimCurve> curves;
    curves.emplace_back(2, kChannelOffsetU, 4, 4);
    curves.back().addKey(0, 0, 0, 0);
    curves.back().addKey(10, 1, 0, 0);
    curves.back().finish();
    TexturePlacement p;
    p.bindCurve(kChannelOffsetU, 0, curves);
    ASSERT_TRUE(p.isAnimated());
    p.update(curves, nullptr, 5, false);
    EXPECT_NEAR(place(p, {0, 0}).u, 0.5f, 1e-6f);
    p.update(curves, nullptr, 10, false);
    EXPECT_NEAR(place(p, {0, 0}).u, 1.0f, 1e-6f);
}

TEST(TexturePlacementTest, CubeReflectionFollowsTheCamera) {
    Camera camera("spectatorcam", -1, 1, 100);
    TexturePlacement p;
    p.setValues(0, 0, 0, 2, 2, 0, 0, 0);
    p.setMode(TexturePlacement::kCubeReflection);
    const Matrix4x3 before = p.matrix();
    p.update({}, nullptr, 1, false);  // without a camera nothing changes
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(p.matrix().m[i], before.m[i]);
    }

    // For a camera looking along world +z the matrix is diag(-1, 1, -1): the
    // half turn about x and the x/y flip back into the cube's axes.
    p.update({}, &camera, 1, false);
    const float expected[12] = {-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(p.matrix().m[i], expected[i], 1e-6f) << i;
    }

    // Any camera: view direction d maps to flip(inverse view rotation of the
    // half-turned d), with no translation; recomputed on every update although
    // the placement is not animated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    for (int i = 0; i < 10; ++i) {
        camera.rotate(angle(rng), angle(rng), angle(rng));
        camera.move(3, -2, 7);
        camera.update({}, {}, 0);
        p.update({}, &camera, float(i), false);
        Matrix4x3 inverseView = camera.view();
        inverseView.invert();
        for (const Vector3& d : {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0.3f, -0.5f, 0.8f)}) {
            const Vector3 w = inverseView.rotateVector({d.x, -d.y, -d.z});
            const Vector3 got = p.matrix().rotateVector(d);
            EXPECT_NEAR(got.x, -w.x, 1e-5f);
            EXPECT_NEAR(got.y, -w.y, 1e-5f);
            EXPECT_NEAR(got.z, w.z, 1e-5f);
        }
        EXPECT_EQ(p.matrix().translation(), Vector3(0, 0, 0));
    }
}
