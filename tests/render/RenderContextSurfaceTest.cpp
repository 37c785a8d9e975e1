// The render context's material, light and combiner-program operations with
// the recording GL table: what setMaterial sends and when it sends it again,
// program selection, and the constants handed on as lights change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "motion/Light.h"
#include "motion/Material.h"
#include "render/RenderContext.h"
#include "gl/GlRecorder.h"
#include "support/LogCapture.h"

namespace {

// Renders an expected call in the same text form GlRecorder stores, so expectations compare as
// plain strings against rec.calls().
std::string fmt(const char* name, auto... args) { return GlRecorder::format(name, args...); }
using Calls = std::vector<std::string>;

// Textures with layer 1 at index 0 and the bump slot set from the argument. The default -1 makes
// the plain material; layers(1) is what gives the register-combiner program in
// ProgramSelectionAndConstants.
Material::Textures layers(int bump = -1) {
    Material::Textures t;
    t.layer1 = 0;
    t.bump = bump;
    return t;
}

class RenderContextSurfaceTest : public ::testing::Test {
protected:
    // The recorder reports these limits when a RenderContext is constructed, so they must be set
    // first. The construction test relies on the 8 to see glDisable for GL_LIGHT0 to GL_LIGHT7 and
    // a light slot count of 8.
    void SetUp() override {
        rec.setInteger(GL_MAX_TEXTURE_UNITS_ARB, 4);
        rec.setInteger(GL_MAX_LIGHTS, 8);
    }

    // Worked numbers the tests rely on. Diffuse is sent as this colour, with an alpha of 0.75
    // times the alpha given to setMaterial: 0.5 gives 0.375 and 1 gives 0.75. Ambient and specular
    // are sent unchanged. A power of 50 is sent as shininess 32, and 500 is held at 128.
    Material makeMaterial(RenderContext& rc, const Material::Textures& textures = layers(), float power = 50) {
        const ColourRgba colour{0.5f, 0.25f, 1, 1};
        const ColourRgba ambient{0.1f, 0.2f, 0.3f, 1};
        const ColourRgba specular{1, 1, 1, 1};
        Material m("paint", Material::kDiffuseSpecular, colour, ambient, &specular, 0.25f, 1, power, textures);
        // The program index is stored on the material, and setMaterial selects the program by that
        // index.
        m.setRenderId(rc.createProgram(m));
        return m;
    }

    LogCapture log;
    GlRecorder rec;
};

}  // namespace

// Multitexture is enabled before construction so that a second texture unit exists whose matrix
// the constructor has to reset.
TEST_F(RenderContextSurfaceTest, ConstructionClearsLightsAndTextureMatrices) {
    rec.setExtensions("GL_ARB_multitexture");
    RenderContext rc(64, 64, 8);
    EXPECT_TRUE(rec.contains(fmt("glLightModelfv", GL_LIGHT_MODEL_AMBIENT, GlRecorder::Floats{0, 0, 0, 1})));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(rec.contains(fmt("glDisable", GL_LIGHT0 + i))) << i;
    const Calls& calls = rec.calls();
    // The three calls right after activating unit 1 must be exactly these: switch to the texture
    // matrix, load the identity, then return to the modelview matrix.
    const auto unit1 = std::find(calls.begin(), calls.end(), fmt("glActiveTextureARB", GL_TEXTURE1_ARB));
    ASSERT_NE(unit1, calls.end());
    EXPECT_EQ(Calls(unit1 + 1, unit1 + 4),
              (Calls{fmt("glMatrixMode", GL_TEXTURE), fmt("glLoadIdentity"), fmt("glMatrixMode", GL_MODELVIEW)}));
    // A fresh context reports -2, which differs from the -1 that selecting no program gives.
    EXPECT_EQ(rc.selectedProgram(), -2);
    EXPECT_EQ(rc.lights().slotCount(), 8);
}

TEST_F(RenderContextSurfaceTest, SetMaterialSendsColoursFaceAndShininess) {
    RenderContext rc(64, 64, 8);
    const Material m = makeMaterial(rc);
    // Back culling is set before the clear, so the recorded face is GL_FRONT and two-sided
    // lighting is sent as 0.
    rc.setCullMode(kCullBack);
    rec.clear();
    rc.setMaterial(&m, 0.5f);
    EXPECT_EQ(rec.calls(),
              (Calls{fmt("glMaterialfv", GL_FRONT, GL_AMBIENT, GlRecorder::Floats{0.1f, 0.2f, 0.3f, 1}),
                     fmt("glMaterialfv", GL_FRONT, GL_DIFFUSE, GlRecorder::Floats{0.5f, 0.25f, 1, 0.375f}),
                     fmt("glMaterialfv", GL_FRONT, GL_SPECULAR, GlRecorder::Floats{1, 1, 1, 1}),
                     fmt("glMaterialf", GL_FRONT, GL_SHININESS, 32.0f), fmt("glLightModeli", GL_LIGHT_MODEL_TWO_SIDE, 0),
                     fmt("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)}));
    EXPECT_EQ(rc.currentMaterial(), &m);

    // The same material and alpha again: nothing; another alpha or culling off: sent again.
    rec.clear();
    rc.setMaterial(&m, 0.5f);
    EXPECT_TRUE(rec.calls().empty());
    rc.setMaterial(&m, 1.0f);
    // Same material with alpha 1: the diffuse alpha becomes 0.75 × 1 = 0.75.
    EXPECT_TRUE(rec.contains(fmt("glMaterialfv", GL_FRONT, GL_DIFFUSE, GlRecorder::Floats{0.5f, 0.25f, 1, 0.75f})));
    rec.clear();
    // Only the cull mode changes here, yet setMaterial sends again. With culling off, the face
    // becomes GL_FRONT_AND_BACK and two-sided lighting is turned on.
    rc.setCullMode(kCullOff);
    rc.setMaterial(&m, 1.0f);
    EXPECT_TRUE(rec.contains(fmt("glMaterialf", GL_FRONT_AND_BACK, GL_SHININESS, 32.0f)));
    EXPECT_TRUE(rec.contains(fmt("glLightModeli", GL_LIGHT_MODEL_TWO_SIDE, 1)));

    // Shininess beyond GL's 128 is held there.
    const Material glossy = makeMaterial(rc, layers(), 500);
    rec.clear();
    rc.setMaterial(&glossy, 1);
    EXPECT_TRUE(rec.contains(fmt("glMaterialf", GL_FRONT_AND_BACK, GL_SHININESS, 128.0f)));

    // None: no program; wireframe takes every material as none.
    rec.clear();
    // A null material leaves the program selection at -1.
    rc.setMaterial(nullptr, 1);
    EXPECT_EQ(rc.selectedProgram(), -1);
    rc.setMaterial(nullptr, 1);
    RenderOptions wireframe;
    wireframe.wireframe = true;
    // In a wireframe context, setMaterial keeps no current material and sends no glMaterial call,
    // even for a real material.
    RenderContext lines(64, 64, 8, wireframe);
    const Material m2 = makeMaterial(lines);
    rec.clear();
    lines.setMaterial(&m2, 1);
    EXPECT_EQ(lines.currentMaterial(), nullptr);
    EXPECT_TRUE(rec.callsStartingWith("glMaterial").empty());
}

// One transparency curve is made with keys of 0 at time 0 and 1 at time 10. After update at time
// 5, the diffuse alpha sent is 0.5.
TEST_F(RenderContextSurfaceTest, AnimatedMaterialsAreSentEveryTime) {
    RenderContext rc(64, 64, 8);
    Material m = makeMaterial(rc);
    std::vector<AnimCurve> curves;
    curves.emplace_back(2, kChannelTransparency, 4, 4);
    curves.back().addKey(0, 0, 0, 0);
    curves.back().addKey(10, 1, 0, 0);
    curves.back().finish();
    m.bindCurve(kChannelTransparency, 0, curves);
    rc.setMaterial(&m, 1);
    rec.clear();
    m.update(curves, 5, false);
    rc.setMaterial(&m, 1);
    rc.setMaterial(&m, 1);
    // The "glMaterialf(" prefix excludes glMaterialfv. One shininess call per setMaterial shows
    // that both identical calls after the update reached GL.
    EXPECT_EQ(rec.callsStartingWith("glMaterialf(").size(), 2u);
    EXPECT_TRUE(rec.contains(fmt("glMaterialfv", GL_FRONT, GL_DIFFUSE, GlRecorder::Floats{0.5f, 0.25f, 1, 0.5f})));
    // The program stays selected: its set-up is not repeated.
    EXPECT_TRUE(rec.callsStartingWith("glTexEnvi").empty());
}

TEST_F(RenderContextSurfaceTest, ProgramSelectionAndConstants) {
    // Register-combiner support is reported before construction, so the bump material gets a
    // kRegisterCombiners program.
    rec.setExtensions("GL_ARB_multitexture GL_NV_register_combiners GL_ATI_fragment_shader");
    RenderContext rc(64, 64, 8);
    const Material bump = makeMaterial(rc, layers(1));
    const Material plain = makeMaterial(rc);
    ASSERT_EQ(rc.program(bump.renderId())->kind(), CombinerProgram::kRegisterCombiners);
    EXPECT_EQ(rc.programCount(), 2);
    // Only indices 0 and 1 exist after two materials, so index 2 yields null.
    EXPECT_EQ(rc.program(2), nullptr);

    // Selecting the same index twice configures GL once.
    rec.clear();
    rc.selectProgram(bump.renderId());
    // The number of calls made by the first selection; the repeated selection must add none.
    const size_t setUp = rec.calls().size();
    EXPECT_GT(setUp, 0u);
    rc.selectProgram(bump.renderId());
    EXPECT_EQ(rec.calls().size(), setUp);
    rc.selectProgram(-1);
    // Deselecting ends by disabling register combiners.
    EXPECT_EQ(rec.calls().back(), fmt("glDisable", GL_REGISTER_COMBINERS_NV));
    rc.selectProgram(57);  // outside the list: none
    EXPECT_EQ(rc.selectedProgram(), -1);

    // setMaterial hands the program material, ambient colour and slot-0 light, sending once.
    const Light fill("fill", -1, false, Light::kAmbient, {0.5f, 0.5f, 0.5f, 1}, 1, 0, 0, 0, -1, false);
    const Light lamp("lamp", -1, false, Light::kPoint, {0.5f, 1, 1, 1}, 1, 0, 0, 0, -1, false);
    rc.setAmbient(&fill);
    rec.clear();
    rc.setMaterial(&bump, 1);
    const Calls sent = rec.callsStartingWith("glCombinerParameterfvNV");
    EXPECT_EQ(sent, (Calls{fmt("glCombinerParameterfvNV", GL_CONSTANT_COLOR0_NV, GlRecorder::Floats{0.05f, 0.1f, 0.15f, 1}),
                           fmt("glCombinerParameterfvNV", GL_CONSTANT_COLOR1_NV, GlRecorder::Floats{0.5f, 0.25f, 1, 1})}));
    // A light taking GL light 0 and a new ambient colour reach the selected program.
    rec.clear();
    // The lamp takes GL light 0. Constant 1 becomes the colour times the lamp: (0.5 × 0.5, 0.25 ×
    // 1, 1 × 1) = (0.25, 0.25, 1).
    rc.enableLight(lamp);
    EXPECT_TRUE(rec.contains(
        fmt("glCombinerParameterfvNV", GL_CONSTANT_COLOR1_NV, GlRecorder::Floats{0.25f, 0.25f, 1, 1})));
    rec.clear();
    // With no ambient light, constant 0 falls to black with alpha 1.
    rc.setAmbient(nullptr);
    EXPECT_TRUE(rec.contains(fmt("glCombinerParameterfvNV", GL_CONSTANT_COLOR0_NV, GlRecorder::Floats{0, 0, 0, 1})));

    // After a material the active unit is unknown: the next selection reaches GL.
    rc.selectTextureUnit(0);
    rc.setMaterial(&plain, 1);
    rec.clear();
    rc.selectTextureUnit(0);
    EXPECT_EQ(rec.calls(), (Calls{fmt("glActiveTextureARB", GL_TEXTURE0_ARB)}));
}

// Releasing the selected program leaves the selection at -2. Reselecting a released index gives
// -1, and the next created program takes the freed index without growing the count.
TEST_F(RenderContextSurfaceTest, ReleasedProgramSelectsNothingAndItsIndexIsReused) {
    RenderContext rc(64, 64, 8);
    const Material first = makeMaterial(rc);
    const Material second = makeMaterial(rc);
    rc.selectProgram(second.renderId());
    rc.releaseProgram(second.renderId());
    // A second release of an index that is already free, and a release of index 7 that never
    // existed, must both be harmless.
    rc.releaseProgram(second.renderId());  // twice: ignored
    rc.releaseProgram(7);                  // none
    EXPECT_EQ(rc.program(second.renderId()), nullptr);
    EXPECT_EQ(rc.selectedProgram(), -2) << "the released program stays selected";
    rc.selectProgram(second.renderId());
    EXPECT_EQ(rc.selectedProgram(), -1);
    const Material third = makeMaterial(rc);
    EXPECT_EQ(third.renderId(), second.renderId());
    EXPECT_EQ(rc.programCount(), 2);
    EXPECT_NE(rc.program(first.renderId()), nullptr);
}
