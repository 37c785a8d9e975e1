// Flares and glare on Mesa: the fade as an occluder covers and clears a flare,
// the glare growing as a sun nears the view centre and adding up to white,
// the lens chain's placement, the refusals at the tables' capacities, and
// the suns that must add nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "environment/GlowEffects.h"
#include "motion/Camera.h"
#include "motion/Light.h"
#include "motion/TransformNode.h"
#include "render/RenderContext.h"
#include "render/TextureManager.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Channel value of pixel (x, y) (GL rows from the bottom); all three are equal here.
int grey(const GlTestContext& ctx, int x, int y) { return static_cast<int>(ctx.readPixel(x, y) & 0xFF); }

class GlowEffectsMesaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ctx.isValid()) << "no OpenGL context on Mesa";
        rc = std::make_unique<RenderContext>(kWidth, kHeight, 8);
        camera.setOpenAngle(60.0f);
        rc->setViewport(fullScreen);
        rc->beginView(&camera);
        dir.write("white.bmp", asString(encodeBmp({8, 8, std::vector<uint32_t>(64, rgba(255, 255, 255, 0))})));
        white = dir.file("white.bmp");
        flareTexture = std::make_unique<TextureManager>(rc.get());
        ASSERT_TRUE(flareTexture->loadTexture(white.c_str(), false, 0, 0, 1.0f));
    }

    // A light hanging under its own node at view-space point p (the camera is at the origin looking along +z).
    struct PlacedLight {
        std::vector<TransformNode> node;
        Light light;
        PlacedLight(const Vector3& p, bool flare, bool sun)
            : light("light", 0, false, sun ? Light::kDirectional : Light::kPoint, {1, 1, 1, 1}, 1.0f,
                    Light::kNoDecay, 0, 0, flare ? 0 : -1, sun) {
            node.emplace_back("holder", TransformNode::kTransform, -1, Vector3(-p.x, -p.y, p.z));
            node[0].prepareForView(Matrix4x3::identity());
        }
        void update(float time) { light.update({}, node, time, false); }
    };

    // Clears, optionally draws a depth-only occluder at z = 20 over the view
    // centre, then runs the three flare steps for the lights.
    void frame(GlowEffects& glow, std::vector<PlacedLight*> lights, float time, bool occluded,
               const GlowOptions& options) {
        rc->clearColour(0);
        rc->clearDepth();
        if (occluded) {
            rc->setRenderState(kDepthLessEqual, kWriteOn, kWriteOff, kCullOff, kBlendOpaque);
            rc->setModelView(0, nullptr);
            const float a[3] = {-2, -2, 20}, b[3] = {2, -2, 20}, c[3] = {2, 2, 20}, d[3] = {-2, 2, 20};
            rc->drawTriangle(a, b, c);
            rc->drawTriangle(a, c, d);
        }
        glow.begin(options);
        for (PlacedLight* l : lights) {
            l->update(time);
            const Light* flare = &l->light;
            glow.collect(std::span<const Light* const>(&flare, 1), std::span(&flareTexture, 1));
        }
        glow.end();
        rc->finish();
    }

    LogCapture log;
    GlTestContext ctx{kWidth, kHeight};
    TempDir dir;
    std::string white;
    const float fullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Camera camera{"cam", -1, 1.0f, 5000.0f};
    std::unique_ptr<RenderContext> rc;
    std::unique_ptr<TextureManager> flareTexture;
};

TEST_F(GlowEffectsMesaTest, FlareFadesOutBehindAnOccluderAndBackInOverFiveTimeUnits) {
    GlowEffects glow(rc.get(), 16, kWidth, kHeight);
    PlacedLight lamp({0, 0, 50}, true, false);
    PlacedLight side({22, 0, 50}, true, false);  // in view, clear of the occluder and of the centre
    EXPECT_EQ(glow.fadeOf(lamp.light), 1.0f);    // before it is first collected
    GlowOptions options;
    options.glowSize = 10.0f;  // half-size 10 x fade at 50 units: over the centre
    float time = 0.0f;
    frame(glow, {&lamp, &side}, time, false, options);
    EXPECT_NEAR(grey(ctx, kWidth / 2, kHeight / 2), 255, 2);
    struct Step {
        bool occluded;
        float expectedFade;
    };
    // Half a time unit per frame, 0.2 of fade per unit.
    const Step steps[] = {{true, 0.5f}, {true, 0.0f}, {false, 0.5f}, {false, 1.0f}};
    for (const Step& s : steps) {
        for (int f = 0; f < 5; ++f) frame(glow, {&lamp, &side}, time += 0.5f, s.occluded, options);
        EXPECT_NEAR(glow.fadeOf(lamp.light), s.expectedFade, 1e-4f) << "time " << time;
        EXPECT_EQ(glow.fadeOf(side.light), 1.0f) << "each light keeps its own fade";
        EXPECT_NEAR(grey(ctx, kWidth / 2, kHeight / 2), std::lround(255 * s.expectedFade), 3) << "time " << time;
    }
    EXPECT_EQ(glow.quadCount(), 2);
}

TEST_F(GlowEffectsMesaTest, GlareGrowsAsTheSunNearsTheViewCentreAndAddsUpToWhite) {
    GlowEffects glow(rc.get(), 16, kWidth, kHeight);
    const float scale = rc->getProjectionScale().x;
    int previous = -1;
    // The mirror point (1 - x, 1 - y, z) of a far sun at (x, 1, 1000) lies r from the centre.
    for (float r : {0.9f, 0.5f, 0.1f}) {
        PlacedLight sun({1.0f - r * 1000.0f / scale, 1.0f, 1000.0f}, false, true);
        frame(glow, {&sun}, 0.0f, false, {});
        EXPECT_NEAR(glow.glareValue(), 1.0f - r, 1e-3f);
        const int corner = grey(ctx, 0, 0);
        EXPECT_NEAR(corner, 256 * (1.0f - r), 3) << "r " << r;
        EXPECT_GT(corner, previous);
        previous = corner;
    }
    // Two suns of 0.6 each: drawn at full white.
    PlacedLight a({1.0f - 0.4f * 1000.0f / scale, 1.0f, 1000.0f}, false, true);
    PlacedLight b({1.0f + 0.4f * 1000.0f / scale, 1.0f, 1000.0f}, false, true);
    frame(glow, {&a, &b}, 0.0f, false, {});
    EXPECT_NEAR(glow.glareValue(), 1.2f, 1e-3f);
    EXPECT_EQ(grey(ctx, kWidth - 1, kHeight - 1), 255);
    // A near plane beyond 1 does not clip the glare away.
    camera.setNearPlane(4.0f);
    rc->setCamera(&camera);
    frame(glow, {&a}, 0.0f, false, {});
    EXPECT_NEAR(grey(ctx, 0, 0), 256 * 0.6f, 3);
}

TEST_F(GlowEffectsMesaTest, SunsThatMustAddNothing) {
    GlowEffects glow(rc.get(), 16, kWidth, kHeight);
    ASSERT_TRUE(glow.addFlare(white.c_str(), 1.0f, 0.5f, 1, 1, 1, 1));
    struct Case {
        const char* what;
        Vector3 place;
        float radius;
    };
    const Case cases[] = {
        {"behind the camera", {1.0f, 1.0f, -10.0f}, 1.0f},
        {"on the camera", {1.0f, 1.0f, 0.0f}, 1.0f},
        {"lens radius 0", {1.0f, 1.0f, 1000.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        PlacedLight sun(c.place, false, true);
        GlowOptions options;
        options.lensRadius = c.radius;
        frame(glow, {&sun}, 0.0f, false, options);
        EXPECT_EQ(glow.glareValue(), 0.0f) << c.what;
        EXPECT_EQ(grey(ctx, 0, 0), 0) << c.what;
        for (int q = 0; q < glow.quadCount(); ++q) {
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(glow.quadCorner(q, k).x)) << c.what;
        }
    }
}

TEST_F(GlowEffectsMesaTest, LensChainRunsFromTheSunToItsMirrorPoint) {
    GlowEffects glow(rc.get(), 16, kWidth, kHeight);
    ASSERT_TRUE(glow.addFlare(white.c_str(), 2.0f, 0.0f, 1.0f, 0.5f, 0.25f, 0.8f));
    ASSERT_TRUE(glow.addFlare(white.c_str(), 3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(glow.element(0).green, 0.4f);
    PlacedLight sun({30.0f, -20.0f, 100.0f}, false, true);
    GlowOptions options;
    options.glowSize = 2.0f;
    frame(glow, {&sun}, 0.0f, false, options);
    ASSERT_EQ(glow.quadCount(), 2);
    const Vector3 expected[2] = {{30.0f, -20.0f, 100.0f}, {-29.0f, 21.0f, 100.0f}};
    const float halfSize[2] = {4.0f, 6.0f};
    for (int q = 0; q < 2; ++q) {
        Vector3 centre;
        for (int k = 0; k < 4; ++k) centre += glow.quadCorner(q, k);
        centre *= 0.25f;
        EXPECT_NEAR(centre.x, expected[q].x, 1e-3f);
        EXPECT_NEAR(centre.y, expected[q].y, 1e-3f);
        EXPECT_NEAR(glow.quadCorner(q, 0).distance(glow.quadCorner(q, 3)), halfSize[q] * 2.0f * std::sqrt(2.0f),
                    1e-3f);
    }
    EXPECT_FLOAT_EQ(glow.quadColour(0)[2], 0.2f);
    // The mirror point's element lights its pixel.
    const RenderContext::Vec2 p = rc->projectPoint(expected[1]);
    const int px = static_cast<int>((p.x + 1.0f) * 0.5f * kWidth);
    const int py = kHeight - 1 - static_cast<int>((p.y + 1.0f) * 0.5f * kHeight);
    EXPECT_GT(grey(ctx, px, py), 200);
}

TEST_F(GlowEffectsMesaTest, TablesAndQuadsStopAtTheirCapacities) {
    GlowEffects glow(rc.get(), 3, kWidth, kHeight);
    for (int i = 0; i < GlowEffects::kMaxElements; ++i) ASSERT_TRUE(glow.addFlare(white.c_str(), 1, 0.1f * i, 1, 1, 1, 1));
    EXPECT_FALSE(glow.addFlare(white.c_str(), 1, 0, 1, 1, 1, 1));
    EXPECT_TRUE(log.contains("room for 20 flare elements"));
    for (int i = 0; i < GlowEffects::kMaxGlowTextures; ++i) ASSERT_TRUE(glow.addGlow(white.c_str()));
    EXPECT_FALSE(glow.addGlow(white.c_str()));
    EXPECT_TRUE(log.contains("room for 10 glow textures"));
    EXPECT_FALSE(GlowEffects(rc.get(), 4, kWidth, kHeight).addFlare(dir.file("missing.bmp").c_str(), 1, 0, 1, 1, 1, 1));

    PlacedLight sun({0.0f, 0.0f, 100.0f}, false, true);
    for (int f = 0; f < 2; ++f) frame(glow, {&sun}, 0.0f, false, {});
    EXPECT_EQ(glow.quadCount(), 3);
    EXPECT_EQ(log.count("room for 3 quads"), 1);
}

TEST_F(GlowEffectsMesaTest, ManyFlaresSwitchToOneDepthReadPerFrame) {
    GlowEffects glow(rc.get(), 1024, kWidth, kHeight);
    for (int count : {500, 501}) {
        std::vector<std::unique_ptr<PlacedLight>> lights;
        std::vector<PlacedLight*> list;
        for (int i = 0; i < count; ++i) {
            lights.push_back(std::make_unique<PlacedLight>(Vector3{0.0f, 0.0f, 50.0f}, true, false));
            list.push_back(lights.back().get());
        }
        frame(glow, list, 0.0f, false, {});
        EXPECT_EQ(glow.flaresDrawnCount(), count);
        glow.begin({});
        EXPECT_EQ(rc->isDepthCaptured(), count > GlowEffects::kDepthCaptureLights) << count;
        glow.end();
    }
}

}  // namespace
