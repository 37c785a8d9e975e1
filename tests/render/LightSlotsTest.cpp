// Light slots: first free GL light, the lights skipped, spot and attenuation
// values (recording GL table), and a directional light drawn on Mesa against
// a far point light in the same direction.
#include "render/LightSlots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "motion/Light.h"
#include "motion/Material.h"
#include "render/RenderContext.h"
#include "gl/GlRecorder.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

std::string fmt(const char* name, auto... args) { return GlRecorder::format(name, args...); }

Light pointLight(float intensity = 1, int decay = Light::kNoDecay) {
    return Light("bulb", -1, false, Light::kPoint, {1, 0.5f, 0.25f, 1}, intensity, decay, 0, 0, -1, false);
}

Light spotLight(float coneAngle, float penumbra) {
    return Light("spot", -1, false, Light::kSpot, {1, 1, 1, 1}, 1, Light::kNoDecay, coneAngle, penumbra, -1, false);
}

}  // namespace

TEST(LightSlotsTest, FirstFreeSlotAndTheLightsSkipped) {
    GlRecorder rec;
    LightSlots slots;
    slots.allocate(8);
    std::vector<Light> lights;
    for (int i = 0; i < 9; ++i) lights.push_back(pointLight());

    for (int i = 0; i < 8; ++i) EXPECT_EQ(slots.enable(lights[size_t(i)], nullptr), i);
    rec.clear();
    EXPECT_EQ(slots.enable(lights[8], nullptr), -1);  // the ninth: no GL light left
    EXPECT_TRUE(rec.calls().empty());

    EXPECT_TRUE(slots.disable(lights[3]));
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{fmt("glDisable", GL_LIGHT3)}));
    EXPECT_FALSE(slots.disable(lights[3]));
    EXPECT_EQ(slots.enable(lights[8], nullptr), 3);  // the freed slot is taken
    EXPECT_EQ(slots.lightAt(3), &lights[8]);
    EXPECT_EQ(slots.enable(lights[8], nullptr), -1);  // already on: one slot only

    slots.disableAll();
    EXPECT_EQ(slots.lightAt(0), nullptr);
    Light weak = pointLight(0.005f);
    Light fill("fill", -1, false, Light::kAmbient, {1, 1, 1, 1}, 1, 0, 0, 0, -1, false);
    EXPECT_EQ(slots.enable(weak, nullptr), -1);
    EXPECT_EQ(slots.enable(fill, nullptr), -1);
    EXPECT_EQ(slots.enable(lights[0], nullptr), 0);
}

TEST(LightSlotsTest, ValuesSentForAPointLight) {
    GlRecorder rec;
    LightSlots slots;
    slots.allocate(8);
    const Light light = pointLight(2, Light::kLinear);
    slots.enable(light, nullptr);
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{
                               fmt("glEnable", GL_LIGHT0),
                               fmt("glLightfv", GL_LIGHT0, GL_POSITION, GlRecorder::Floats{0, 0, 0, 1}),
                               fmt("glLightf", GL_LIGHT0, GL_SPOT_EXPONENT, 0.0f),
                               fmt("glLightf", GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f),
                               fmt("glLightfv", GL_LIGHT0, GL_DIFFUSE, GlRecorder::Floats{2, 1, 0.5f, 1}),
                               fmt("glLightfv", GL_LIGHT0, GL_SPECULAR, GlRecorder::Floats{2, 2, 2, 1}),
                               fmt("glLightf", GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1.0f),
                               fmt("glLightf", GL_LIGHT0, GL_LINEAR_ATTENUATION, 1.0f),
                               fmt("glLightf", GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.0f)}));

    // Attenuation by decay; an unknown decay leaves it as it was.
    const struct {
        int decay;
        float linear, quadratic;
    } decays[] = {{Light::kNoDecay, 0, 0}, {Light::kLinear, 1, 0}, {Light::kQuadratic, 0, 1}, {Light::kCubic, 0, 1}};
    for (const auto& d : decays) {
        rec.clear();
        slots.disableAll();
        slots.enable(pointLight(1, d.decay), nullptr);
        EXPECT_TRUE(rec.contains(fmt("glLightf", GL_LIGHT0, GL_LINEAR_ATTENUATION, d.linear))) << d.decay;
        EXPECT_TRUE(rec.contains(fmt("glLightf", GL_LIGHT0, GL_QUADRATIC_ATTENUATION, d.quadratic))) << d.decay;
    }
    rec.clear();
    slots.disableAll();
    slots.enable(pointLight(1, 7), nullptr);
    std::string linear = fmt("glLightf", GL_LIGHT0, GL_LINEAR_ATTENUATION);
    linear.back() = ',';  // "glLightf(16384, 4616," with any value
    EXPECT_TRUE(rec.callsStartingWith(linear).empty());
    EXPECT_TRUE(rec.contains(fmt("glLightf", GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1.0f)));

    // The ambient colour: intensity x colour, black for none.
    rec.clear();
    const Light fill("fill", -1, false, Light::kAmbient, {0.5f, 0.25f, 1, 1}, 0.5f, 0, 0, 0, -1, false);
    slots.setAmbient(&fill, nullptr);
    slots.setAmbient(nullptr, nullptr);
    EXPECT_EQ(rec.calls(),
              (std::vector<std::string>{
                  fmt("glLightModelfv", GL_LIGHT_MODEL_AMBIENT, GlRecorder::Floats{0.25f, 0.125f, 0.5f, 1}),
                  fmt("glLightModelfv", GL_LIGHT_MODEL_AMBIENT, GlRecorder::Floats{0, 0, 0, 1})}));
}

TEST(LightSlotsTest, SpotExponentAndCutoff) {
    GlRecorder rec;
    LightSlots slots;
    slots.allocate(8);
    const struct {
        float coneAngle, penumbra;  // the full cone angle: the light keeps half
        float exponent, cutoff;
    } cases[] = {
        {80, 100, 10, 90},   // exponent at most 10, cutoff at most 90
        {80, -2, 2, 40},     // a negative penumbra: the cone itself, exponent -penumbra
        {60, 5, 1, 35},
        {80, -200, 128, 40},  // held to GL's ranges
        {240, -2, 2, 90},
    };
    for (const auto& c : cases) {
        slots.disableAll();
        rec.clear();
        const Light spot = spotLight(c.coneAngle, c.penumbra);
        slots.enable(spot, nullptr);
        const std::string what = std::to_string(c.coneAngle) + " / " + std::to_string(c.penumbra);
        EXPECT_TRUE(rec.contains(fmt("glLightf", GL_LIGHT0, GL_SPOT_EXPONENT, c.exponent))) << what << rec.joined();
        EXPECT_TRUE(rec.contains(fmt("glLightf", GL_LIGHT0, GL_SPOT_CUTOFF, c.cutoff))) << what;
        EXPECT_TRUE(rec.contains(fmt("glLightfv", GL_LIGHT0, GL_SPOT_DIRECTION, GlRecorder::Floats{0, 0, -1})));
    }
}

// GL wants a directional light's direction towards the light. A directional
// light and a point light far along the opposite of its direction must light
// a tilted surface alike.
TEST(LightSlotsTest, DirectionalLightMatchesAFarPointLight) {
    LogCapture log;
    GlTestContext ctx(32, 32);
    HV_REQUIRE_GL(ctx);
    {
        RenderContext rc(32, 32, 8);
        const ColourRgba white{1, 1, 1, 1};
        const ColourRgba black{0, 0, 0, 1};
        Material matte("matte", Material::kDiffuse, white, black, &black, 0, 1, 0, {});
        matte.setRenderId(rc.createProgram(matte));

        // The view is the identity, so node matrices are view-space matrices.
        std::vector<TransformNode> nodes;
        nodes.emplace_back("aim", TransformNode::kTransform, -1, Vector3(0, 0, 0), Vector3(1, 1, 1),
                           Vector3(150, 35, 20));
        nodes[0].prepareForView(Matrix4x3::identity());
        Light sun("sun", 0, false, Light::kDirectional, white, 1, Light::kNoDecay, 0, 0, -1, true);
        sun.update({}, nodes, 0, false);
        const Vector3 d = sun.eyeDirection();
        ASSERT_GT(std::fabs(d.x), 0.2f);
        ASSERT_GT(std::fabs(d.y), 0.2f);

        // The point light sits far back along d (object-file x and y are negated).
        nodes.emplace_back("far", TransformNode::kTransform, -1, Vector3(d.x * 1000, d.y * 1000, -d.z * 1000));
        nodes[1].prepareForView(Matrix4x3::identity());
        Light point("far", 1, false, Light::kPoint, white, 1, Light::kNoDecay, 0, 0, -1, false);
        point.update({}, nodes, 0, false);

        // Lights and the quad are given in view space, through the view-to-eye
        // flip; the quad winds counter-clockwise as seen (y runs down).
        rc.setModelView(0, nullptr);
        const auto shade = [&](const Light& light, const Vector3& normal) {
            rc.disableAllLights();
            rc.setAmbient(nullptr);
            rc.enableLight(light);
            rc.setLighting(kLightingOn);
            rc.setMaterial(&matte, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl.Begin(GL_QUADS);
            gl.Normal3f(normal.x, normal.y, normal.z);
            gl.Vertex3f(-1, -1, 0.5f);
            gl.Vertex3f(-1, 1, 0.5f);
            gl.Vertex3f(1, 1, 0.5f);
            gl.Vertex3f(1, -1, 0.5f);
            gl.End();
            return static_cast<int>(ctx.readPixel(16, 16) & 0xFF);
        };
        // Normals leaning towards the light by different amounts in x and y,
        // where a mirrored direction would light them differently.
        Vector3 normals[] = {-d + Vector3(0.5f, 0, 0), -d + Vector3(0, -0.6f, 0), -d + Vector3(0.3f, 0.4f, -0.5f),
                             Vector3(0, 0, -1)};
        for (Vector3& n : normals) n.normalise();
        int lit = 0;
        for (const Vector3& n : normals) {
            const int fromPoint = shade(point, n);
            const int fromSun = shade(sun, n);
            EXPECT_NEAR(fromSun, fromPoint, 2) << n.x << ", " << n.y << ", " << n.z;
            lit += fromPoint > 10;
        }
        EXPECT_GE(lit, 2);  // the comparison is not between two black pictures
    }
}
