#include "motion/Light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/LogCapture.h"

namespace {

void expectVector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expectColour(const ColourRgba& actual, const ColourRgba& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

Light pointLight(float intensity, int decay, int parent = -1) {
    return Light("lamp", parent, true, Light::kPoint, {1, 1, 1, 1}, intensity, decay, 0, 0, -1, false);
}

// A unit cube from (d, 0, 0) to (d + 1, 1, 1): its nearest corner lies d from
// the origin, its farthest sqrt((d + 1)^2 + 2).
BoundingBox cubeAt(float d) {
    BoundingBox box;
    box.setMinimum(d, 0, 0);
    box.setMaximum(d + 1, 1, 1);
    box.makeCorners();
    return box;
}

AnimCurve twoKeys(int channel, float v0, float v1) {
    AnimCurve c(2, channel, 4, 4);
    c.addKey(0, v0, 0, 0);
    c.addKey(10, v1, 0, 0);
    c.finish();
    return c;
}

}  // namespace

TEST(LightTest, ConstructionSortsColoursByType) {
    const ColourRgba tint{0.5f, 0.25f, 1.0f, 1.0f};
    Light ambient("fill", -1, false, Light::kAmbient, tint, 2, 0, 0, 0, -1, false);
    expectColour(ambient.ambientColour(), tint);
    expectColour(ambient.colour(), {0, 0, 0, 1});
    expectColour(ambient.specularColour(), {0, 0, 0, 1});
    expectColour(ambient.ambientOut(), {1, 0.5f, 2, 1});
    expectColour(ambient.diffuseOut(), {0, 0, 0, 1});

    Light spot("spot", -1, true, Light::kSpot, tint, 2, 2, 80, 5, -1, false);
    expectColour(spot.ambientColour(), {0, 0, 0, 1});
    expectColour(spot.colour(), tint);
    expectColour(spot.specularColour(), {1, 1, 1, 1});
    expectColour(spot.diffuseOut(), {1, 0.5f, 2, 1});
    expectColour(spot.specularOut(), {2, 2, 2, 1});
    EXPECT_EQ(spot.coneHalfAngle(), 40.0f);
    EXPECT_EQ(spot.penumbra(), 5.0f);
    EXPECT_TRUE(spot.illuminates());
    EXPECT_FALSE(spot.hasFlare());

    // A flare texture makes a flare that does not illuminate.
    Light flare("sun", -1, false, Light::kDirectional, tint, 1, 0, 0, 0, 3, true);
    EXPECT_FALSE(flare.illuminates());
    EXPECT_TRUE(flare.hasFlare());
    EXPECT_TRUE(flare.isSun());
    EXPECT_EQ(flare.flareTexture(), 3);

    // Without a parent node the light sits at the origin looking along -z.
    expectVector(spot.worldPosition(), {0, 0, 0});
    expectVector(spot.eyePosition(), {0, 0, 0});
    expectVector(spot.eyeDirection(), {0, 0, -1});
}

TEST(LightTest, RangeByDecay) {
    const struct {
        float intensity;
        int decay;
        float range;
    } cases[] = {
        {5, Light::kQuadratic, 9},           // sqrt(100) - 1
        {1, Light::kLinear, 19},             // 20 - 1
        {0.4f, Light::kCubic, 1},            // cbrt(8) - 1
        {5, Light::kNoDecay, 5000},
        {5, 7, 5000},                        // unknown decay: unlimited
        {-1, Light::kQuadratic, -1},         // negative intensity reaches nowhere, no NaN
        {-1, Light::kCubic, -1},
        {-1, Light::kLinear, -1},
    };
    for (const auto& c : cases) {
        Light light = pointLight(c.intensity, c.decay);
        EXPECT_NEAR(light.range(), c.range, 1e-4f) << c.intensity << " decay " << c.decay;
    }
}

TEST(LightTest, AttenuationAtTheNearestCorner) {
    const Matrix4x3 identity = Matrix4x3::identity();
    // Without decay: the intensity at any distance.
    for (float d : {0.0f, 3.0f, 4000.0f}) {
        EXPECT_EQ(pointLight(5, Light::kNoDecay).attenuationAt(cubeAt(d), identity), 5.0f);
    }
    const BoundingBox box = cubeAt(3);
    EXPECT_NEAR(pointLight(8, Light::kLinear).attenuationAt(box, identity), 8.0f / 4, 1e-6f);
    EXPECT_NEAR(pointLight(8, Light::kQuadratic).attenuationAt(box, identity), 8.0f / 10, 1e-6f);
    EXPECT_NEAR(pointLight(8, Light::kCubic).attenuationAt(box, identity), 8.0f / 28, 1e-6f);
    EXPECT_EQ(pointLight(8, 9).attenuationAt(box, identity), 8.0f);

    // The corners go through the world matrix.
    Matrix4x3 moved = Matrix4x3::identity();
    moved.translate(-2, 0, 0);
    EXPECT_NEAR(pointLight(8, Light::kLinear).attenuationAt(box, moved), 8.0f / 2, 1e-6f);
}

TEST(LightTest, ShadowReachIsTheFarthestCornerWithinRange) {
    const Matrix4x3 identity = Matrix4x3::identity();
    const Light light = pointLight(5, Light::kQuadratic);  // range 9
    EXPECT_NEAR(light.farthestCornerInRange(cubeAt(2), identity), std::sqrt(9.0f + 2.0f), 1e-5f);
    // A box straddling the range counts only its corners inside it.
    EXPECT_NEAR(light.farthestCornerInRange(cubeAt(8.5f), identity), std::sqrt(8.5f * 8.5f + 2.0f), 1e-5f);
    EXPECT_EQ(light.farthestCornerInRange(cubeAt(20), identity), 0.0f);  // wholly outside
    // The corners go through the world matrix.
    Matrix4x3 moved = Matrix4x3::identity();
    moved.translate(-1, 0, 0);
    EXPECT_NEAR(light.farthestCornerInRange(cubeAt(3), moved), std::sqrt(9.0f + 2.0f), 1e-5f);

    // A light that reaches nowhere reaches no corner.
    const Light dark = pointLight(-1, Light::kQuadratic);
    EXPECT_EQ(dark.farthestCornerInRange(cubeAt(0), identity), 0.0f);
}

TEST(LightTest, FollowsItsNodeIntoViewSpace) {
    std::vector<TransformNode> nodes;
    // Object-file translation (1, 2, 3) is (-1, -2, 3) in world space; a scale
    // must not leak into the direction's length.
    nodes.emplace_back("holder", TransformNode::kTransform, -1, Vector3(1, 2, 3), Vector3(2, 2, 2),
                       Vector3(0, 90, 0));
    Matrix4x3 view = Matrix4x3::identity();
    view.translate(0, 0, 10);
    nodes[0].prepareForView(view);

    Light light = pointLight(1, Light::kNoDecay, 0);
    expectVector(light.worldPosition(), {0, 0, 0});  // the constructor passes no nodes
    light.update({}, nodes, 0, false);
    expectVector(light.worldPosition(), {-1, -2, 3});
    expectVector(light.eyePosition(), {-1, -2, 13});
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(light.eyeMatrix().m[i], nodes[0].modelView().m[i]);
    }
    Vector3 expected = nodes[0].modelView().rotateVector({0, 0, -1});
    expected.normalise();
    expectVector(light.eyeDirection(), expected);
    EXPECT_NEAR(light.eyeDirection().length(), 1.0f, 1e-6f);

    // A parent index outside the node table is treated as no parent.
    Light stray = pointLight(1, Light::kNoDecay, 5);
    stray.update({}, nodes, 0, false);
    expectVector(stray.eyePosition(), {0, 0, 0});
    expectVector(stray.eyeDirection(), {0, 0, -1});
}

TEST(LightTest, CurvesDriveColourIntensityAndCone) {
    std::vector<AnimCurve> curves;
    curves.push_back(twoKeys(kChannelLightIntensity, 1, 3));
    curves.push_back(twoKeys(kChannelLightGreen, 0, 1));
    curves.push_back(twoKeys(kChannelConeAngle, 10, 30));
    curves.push_back(twoKeys(kChannelFocalLength, 0, 1));  // not a light channel

    Light spot("spot", -1, false, Light::kSpot, {1, 0, 0, 1}, 1, 0, 90, 0, -1, false);
    spot.bindCurve(kChannelLightIntensity, 0, curves);
    spot.bindCurve(kChannelLightGreen, 1, curves);
    spot.bindCurve(kChannelConeAngle, 2, curves);
    spot.bindCurve(kChannelFocalLength, 3, curves);
    EXPECT_TRUE(spot.isAnimated());
    EXPECT_EQ(spot.coneHalfAngle(), 45.0f);  // nothing applied before the update

    spot.update(curves, {}, 10, false);
    EXPECT_NEAR(spot.intensity(), 3.0f, 1e-5f);
    expectColour(spot.colour(), {1, 1, 0, 1}, 1e-5f);
    expectColour(spot.diffuseOut(), {3, 3, 0, 1}, 1e-5f);
    expectColour(spot.specularOut(), {3, 3, 3, 1}, 1e-5f);
    EXPECT_NEAR(spot.coneHalfAngle(), 30.0f, 1e-4f);  // the curve gives the half angle as it stands

    // An ambient light takes the colour channels into its ambient colour.
    Light fill("fill", -1, false, Light::kAmbient, {0, 0, 0, 1}, 1, 0, 0, 0, -1, false);
    fill.bindCurve(kChannelLightGreen, 1, curves);
    fill.update(curves, {}, 10, false);
    expectColour(fill.ambientColour(), {0, 1, 0, 1}, 1e-5f);
    expectColour(fill.ambientOut(), {0, 1, 0, 1}, 1e-5f);

    // A one-key curve does not animate; an index outside the table is refused.
    curves.emplace_back(1, kChannelLightIntensity, 4, 4);
    curves.back().addKey(0, 9, 0, 0);
    curves.back().finish();
    LogCapture log;
    Light still = pointLight(1, Light::kNoDecay);
    still.bindCurve(kChannelLightIntensity, 4, curves);
    still.bindCurve(kChannelLightIntensity, 17, curves);
    EXPECT_FALSE(still.isAnimated());
    EXPECT_TRUE(log.contains("Curve 17 of lamp"));
    still.update(curves, {}, 5, false);
    EXPECT_EQ(still.intensity(), 1.0f);
}

TEST(LightTest, FrameDeltaIsTheTimeSinceTheLastUpdateAndNeverNegative) {
    Light light("sun", -1, false, Light::kDirectional, {1, 1, 1, 1}, 1, 0, 0, 0, 2, true);
    light.update({}, {}, 2, false);
    EXPECT_EQ(light.frameDelta(), 2.0f);
    // Time running backwards gives a zero step, so a flare's fade stands still.
    light.update({}, {}, 1, false);
    EXPECT_EQ(light.frameDelta(), 0.0f);
    EXPECT_EQ(light.lastTime(), 1.0f);
}
