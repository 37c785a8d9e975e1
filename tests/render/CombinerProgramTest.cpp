// Combiner programs through the recording GL table: the kind chosen, the
// register-combiner set-up of every texture case, the fixed-function
// environment, the fragment shader's specular thresholds and the constants.
#include "render/CombinerProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion/Light.h"
#include "render/GlCapabilities.h"
#include "gl/GlRecorder.h"
#include "support/LogCapture.h"

namespace {

// Formats through the recorder's own formatter, so expected strings match recorded calls character
// for character.
std::string fmt(const char* name, auto... args) { return GlRecorder::format(name, args...); }
using Calls = std::vector<std::string>;

// A driver with four multitexture units starting at GL_TEXTURE0_ARB. Only fragment shader,
// register combiners and env add vary.
GlCapabilities driver(bool fragmentShader, bool registerCombiners, bool envAdd = true) {
    GlCapabilities caps;
    caps.multitexture = 1;
    caps.textureUnitCount = 4;
    for (int u = 0; u < 4; ++u) caps.textureUnits[u] = GL_TEXTURE0_ARB + u;
    caps.fragmentShader = fragmentShader ? 1 : 0;
    caps.registerCombiners = registerCombiners ? 1 : 0;
    caps.envAdd = envAdd ? 1 : 0;
    return caps;
}

// Texture slot indices, -1 for absent, plus the layer blend.
Material::Textures slots(int layer1, int layer2, int specular, int bump, int blend = 0) {
    Material::Textures t;
    t.layer1 = layer1;
    t.layer2 = layer2;
    t.specular = specular;
    t.bump = bump;
    t.blend = blend;
    return t;
}

// The blue ambient of 2.0 lies above 1, so the constants test can check clamping: it comes out as
// 1 in GL_CON_0_ATI.
Material material(const Material::Textures& t, float power = 20, int shading = Material::kDiffuseSpecular) {
    const ColourRgba colour{0.5f, 0.8f, 1.0f, 1};
    const ColourRgba ambient{0.4f, 0.2f, 2.0f, 1};
    const ColourRgba specular{0.9f, 0.6f, 0.3f, 1};
    return Material("m", shading, colour, ambient, &specular, 0.5f, 1, power, t);
}

// Register-combiner calls, written out from the set-up tables.
std::string input(GLenum stage, GLenum portion, GLenum variable, GLenum source, GLenum mapping, GLenum usage) {
    return fmt("glCombinerInputNV", stage, portion, variable, source, mapping, usage);
}
// Outputs for AB, CD and their sum. The scale and bias are GL_NONE, only AB may be a dot product,
// and the CD dot and mux are off.
std::string output(GLenum stage, GLenum portion, GLenum ab, GLenum cd, GLenum sum, bool abDot = false) {
    return fmt("glCombinerOutputNV", stage, portion, ab, cd, sum, GL_NONE, GL_NONE, abDot ? 1 : 0, 0, 0);
}
std::string finalInput(GLenum variable, GLenum source, GLenum mapping, GLenum usage) {
    return fmt("glFinalCombinerInputNV", variable, source, mapping, usage);
}

// Short names keep the expected tables readable: stages, variables and input mappings.
constexpr GLenum S0 = GL_COMBINER0_NV, S1 = GL_COMBINER1_NV;
constexpr GLenum A = GL_VARIABLE_A_NV, B = GL_VARIABLE_B_NV, C = GL_VARIABLE_C_NV, D = GL_VARIABLE_D_NV;
constexpr GLenum ID = GL_UNSIGNED_IDENTITY_NV, INV = GL_UNSIGNED_INVERT_NV, EXP = GL_EXPAND_NORMAL_NV;

// The final combiner gives A·B + (1−A)·C + D as RGB and G as alpha. With fog in A and C and zero
// in D, B carries the colour and G the alpha.
Calls finalCombiner(GLenum b, GLenum e, GLenum f, GLenum g, GLenum gMapping) {
    return {finalInput(A, GL_FOG, ID, GL_ALPHA),
            finalInput(B, b, ID, GL_RGB),
            finalInput(C, GL_FOG, ID, GL_RGB),
            finalInput(D, GL_ZERO, ID, GL_RGB),
            finalInput(GL_VARIABLE_E_NV, e, ID, GL_RGB),
            finalInput(GL_VARIABLE_F_NV, f, ID, GL_RGB),
            finalInput(GL_VARIABLE_G_NV, g, gMapping, GL_ALPHA)};
}

// Joins call lists in order. The recorded sequence must match including order.
Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Closes every set-up: colour-sum clamping off, the number of general stages used, then enabling
// the combiners.
Calls tail(int stages) {
    return {fmt("glCombinerParameteriNV", GL_COLOR_SUM_CLAMP_NV, 0),
            fmt("glCombinerParameteriNV", GL_NUM_GENERAL_COMBINERS_NV, stages),
            fmt("glEnable", GL_REGISTER_COMBINERS_NV)};
}

}  // namespace

// A bump or specular map is needed for anything but fixed function. With both extensions, register
// combiners are chosen. The fragment shader is used only without them.
TEST(CombinerProgramTest, KindByTexturesAndDriver) {
    GlRecorder rec;
    const struct {
        const char* what;
        Material::Textures textures;
        bool fragmentShader, registerCombiners;
        int kind;
    } cases[] = {
        {"layer 1 only", slots(0, -1, -1, -1), true, true, CombinerProgram::kFixedFunction},
        {"bump, fragment shader", slots(0, -1, -1, 1), true, false, CombinerProgram::kFragmentShader},
        {"specular map, fragment shader", slots(-1, -1, 1, -1), true, false, CombinerProgram::kFragmentShader},
        {"bump, both: register combiners win", slots(0, -1, -1, 1), true, true, CombinerProgram::kRegisterCombiners},
        {"specular map, register combiners", slots(0, -1, 2, -1), false, true, CombinerProgram::kRegisterCombiners},
        {"bump, neither: fixed function", slots(0, -1, -1, 1), false, false, CombinerProgram::kFixedFunction},
    };
    for (const auto& c : cases) {
        // Cleared per case, so the empty-calls check sees only this construction.
        rec.clear();
        const CombinerProgram program(driver(c.fragmentShader, c.registerCombiners), material(c.textures));
        EXPECT_EQ(program.kind(), c.kind) << c.what;
        // Only the fragment shader builds anything at creation.
        EXPECT_EQ(!rec.calls().empty(), c.kind == CombinerProgram::kFragmentShader) << c.what;
        // shader() is -1 whenever no fragment shader was built.
        EXPECT_EQ(program.shader() != -1, c.kind == CombinerProgram::kFragmentShader) << c.what;
    }
}

TEST(CombinerProgramTest, RegisterCombinerSetUps) {
    GlRecorder rec;
    // Stage 0 RGB writes the expanded dot product A·B to spare 0 and the product C·D to spare 1.
    const Calls bumpStage0Rgb = {output(S0, GL_RGB, GL_SPARE0_NV, GL_SPARE1_NV, GL_DISCARD_NV, true)};
    // The light vector from the primary colour dotted with the normal map. Then constant 1 times
    // the primary's alpha, the attenuation.
    const auto bumpInputs = [](GLenum normalMap) {
        return Calls{input(S0, GL_RGB, A, GL_PRIMARY_COLOR_NV, EXP, GL_RGB), input(S0, GL_RGB, B, normalMap, EXP, GL_RGB),
                     input(S0, GL_RGB, C, GL_CONSTANT_COLOR1_NV, ID, GL_RGB),
                     input(S0, GL_RGB, D, GL_PRIMARY_COLOR_NV, ID, GL_ALPHA)};
    };
    // Stage 1 computes spare0·spare1 + constant0·1 into spare 0, since an inverted zero reads as
    // 1. That is N·L times the attenuated light colour, plus the ambient.
    const Calls bumpStage1Rgb = {input(S1, GL_RGB, A, GL_SPARE0_NV, ID, GL_RGB),
                                 input(S1, GL_RGB, B, GL_SPARE1_NV, ID, GL_RGB),
                                 input(S1, GL_RGB, C, GL_CONSTANT_COLOR0_NV, ID, GL_RGB),
                                 input(S1, GL_RGB, D, GL_ZERO, INV, GL_RGB),
                                 output(S1, GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV)};
    // One stage for non-bump materials: primary times base plus secondary times specular map in
    // RGB, and primary alpha times base alpha. An absent texture becomes GL_ZERO under the
    // inverting mapping, which reads as 1.
    const auto sumStage = [](GLenum base, GLenum baseMapping, GLenum specular, GLenum specularMapping) {
        return Calls{input(S0, GL_RGB, A, GL_PRIMARY_COLOR_NV, ID, GL_RGB),
                     input(S0, GL_RGB, B, base, baseMapping, GL_RGB),
                     input(S0, GL_RGB, C, GL_SECONDARY_COLOR_NV, ID, GL_RGB),
                     input(S0, GL_RGB, D, specular, specularMapping, GL_RGB),
                     output(S0, GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV),
                     input(S0, GL_ALPHA, A, GL_PRIMARY_COLOR_NV, ID, GL_ALPHA),
                     input(S0, GL_ALPHA, B, base, baseMapping, GL_ALPHA),
                     output(S0, GL_ALPHA, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV)};
    };
    // The final colour and alpha are spare 0 unchanged.
    const Calls sumFinal = finalCombiner(GL_SPARE0_NV, GL_ZERO, GL_ZERO, GL_SPARE0_NV, ID);

    const struct {
        const char* what;
        Material::Textures textures;
        Calls calls;
    } cases[] = {
        {"bump with layer 1", slots(0, -1, -1, 1),
         concat({bumpInputs(GL_TEXTURE1_ARB), bumpStage0Rgb,
                 {input(S0, GL_ALPHA, A, GL_TEXTURE0_ARB, ID, GL_ALPHA), input(S0, GL_ALPHA, B, GL_ZERO, INV, GL_ALPHA),
                  output(S0, GL_ALPHA, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV)},
                 bumpStage1Rgb, {output(S1, GL_ALPHA, GL_DISCARD_NV, GL_DISCARD_NV, GL_DISCARD_NV)},
                 finalCombiner(GL_E_TIMES_F_NV, GL_SPARE0_NV, GL_TEXTURE0_ARB, GL_SPARE0_NV, ID), tail(2)})},
        {"bump without layer 1", slots(-1, -1, -1, 0),
         concat({bumpInputs(GL_TEXTURE0_ARB), bumpStage0Rgb, bumpStage1Rgb,
                 finalCombiner(GL_SPARE0_NV, GL_ZERO, GL_ZERO, GL_ZERO, INV), tail(2)})},
        {"specular map with layer 1", slots(0, -1, 1, -1),
         concat({sumStage(GL_TEXTURE0_ARB, ID, GL_TEXTURE1_ARB, ID), sumFinal, tail(1)})},
        {"specular map without layer 1", slots(-1, -1, 0, -1),
         concat({sumStage(GL_ZERO, INV, GL_TEXTURE0_ARB, ID), sumFinal, tail(1)})},
        {"neither, layer 1", slots(0, -1, -1, -1), concat({sumStage(GL_TEXTURE0_ARB, ID, GL_ZERO, INV), sumFinal, tail(1)})},
        {"neither, no layer 1", slots(-1, -1, -1, -1), concat({sumStage(GL_ZERO, INV, GL_ZERO, INV), sumFinal, tail(1)})},
    };
    // configureRegisterCombiners is static and depends only on the textures, so it is checked
    // directly.
    for (const auto& c : cases) {
        rec.clear();
        CombinerProgram::configureRegisterCombiners(c.textures);
        EXPECT_EQ(rec.calls(), c.calls) << c.what;
    }

    // A program of kind 3 sets up at every bind; both shadings alike.
    const GlCapabilities caps = driver(false, true);
    const CombinerProgram diffuse(caps, material(slots(0, -1, -1, 1), 20, Material::kDiffuse));
    const CombinerProgram shiny(caps, material(slots(0, -1, -1, 1), 20, Material::kDiffuseSpecular));
    rec.clear();
    diffuse.bind();
    const Calls first = rec.calls();
    rec.clear();
    shiny.bind();
    EXPECT_EQ(rec.calls(), first);
    // The bound set-up equals the table's bump-with-layer-1 case.
    EXPECT_EQ(first, cases[0].calls);
}

TEST(CombinerProgramTest, FixedFunctionEnvironmentByBlend) {
    GlRecorder rec;
    // With both extensions present, a fixed-function bind first disables both. With neither, as in
    // the cases below, no disable calls appear.
    const GlCapabilities caps = driver(true, true);
    const CombinerProgram layer1Only(caps, material(slots(0, -1, -1, -1)));
    layer1Only.bind();
    EXPECT_EQ(rec.calls(), (Calls{fmt("glDisable", GL_FRAGMENT_SHADER_ATI), fmt("glDisable", GL_REGISTER_COMBINERS_NV),
                                  fmt("glActiveTextureARB", GL_TEXTURE0_ARB),
                                  fmt("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)}));

    const struct {
        int blend;
        bool envAdd;
        // Blend 4 needs env add and otherwise falls back to GL_BLEND. Blend 5 sets no mode at all.
        GLenum mode;  // 0: left as it was
    } cases[] = {{0, true, GL_REPLACE}, {1, true, GL_DECAL}, {2, true, GL_MODULATE}, {3, true, GL_BLEND},
                 {4, true, GL_ADD},     {4, false, GL_BLEND}, {5, true, 0}};
    for (const auto& c : cases) {
        const GlCapabilities plain = driver(false, false, c.envAdd);
        // Layer 2 alone in slot 1, so only unit 1 is selected and given the blend's mode.
        const CombinerProgram program(plain, material(slots(-1, 1, -1, -1, c.blend)));
        rec.clear();
        program.bind();
        Calls expected = {fmt("glActiveTextureARB", GL_TEXTURE1_ARB)};
        if (c.mode) expected.push_back(fmt("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode));
        EXPECT_EQ(rec.calls(), expected) << "blend " << c.blend;
    }

    // Without multitexture: unit 0 only, no unit selection.
    GlCapabilities single;
    // Default capabilities have no multitexture, so only unit 0 is set, with no unit selection
    // call.
    const CombinerProgram program(single, material(slots(0, 1, -1, -1, 2)));
    rec.clear();
    program.bind();
    EXPECT_EQ(rec.calls(), (Calls{fmt("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)}));
}

TEST(CombinerProgramTest, FragmentShaderSquaresBySpecularPower) {
    GlRecorder rec;
    const GlCapabilities caps = driver(true, false);
    const std::string square = fmt("glAlphaFragmentOp2ATI", GL_MUL_ATI, GL_REG_5_ATI, GL_NONE);
    const struct {
        float power;
        int squarings;
    } cases[] = {{1.5f, 0}, {2, 1}, {3.5f, 2}, {20, 4}, {30, 5}, {100, 6}};
    for (const auto& c : cases) {
        rec.clear();
        const CombinerProgram program(caps, material(slots(0, -1, -1, 1), c.power));
        ASSERT_EQ(program.kind(), CombinerProgram::kFragmentShader);
        std::string prefix = square;
        // The count goes by prefix, so the final character of the formatted call is dropped before
        // matching.
        prefix.pop_back();  // any arguments
        EXPECT_EQ(static_cast<int>(rec.callsStartingWith(prefix).size()), c.squarings) << c.power;
        // Low powers take the dot product as it stands into R5's alpha.
        const std::string take = fmt("glAlphaFragmentOp1ATI", GL_MOV_ATI, GL_REG_5_ATI, GL_NONE, GL_REG_5_ATI, GL_RED,
                                     GL_NONE);
        // With no squaring, the dot product is moved into R5's alpha once instead.
        EXPECT_EQ(rec.contains(take), c.power <= 1.5f) << c.power;
        // A single layer needs no second pass, so texture coordinates are never passed through.
        EXPECT_FALSE(rec.contains(fmt("glPassTexCoordATI", GL_REG_0_ATI, GL_REG_0_ATI, GL_SWIZZLE_STR_ATI)));
    }

    // Two layers blended before the bump lighting take a second pass.
    rec.clear();
    // Layer 1, layer 2 and a bump map in slots 0 to 2, with blend 1 (the mix by layer 2's alpha).
    const CombinerProgram twoLayers(caps, material(slots(0, 1, -1, 2, 1), 20));
    EXPECT_TRUE(rec.contains(fmt("glPassTexCoordATI", GL_REG_0_ATI, GL_REG_0_ATI, GL_SWIZZLE_STR_ATI)));
    // The bump map is sampled last, from unit 2 into register 2.
    EXPECT_EQ(rec.callsStartingWith("glSampleMapATI").back(),
              fmt("glSampleMapATI", GL_REG_2_ATI, GL_TEXTURE2_ARB, GL_SWIZZLE_STR_ATI));

    // The shader is deleted with its program.
    const int id = twoLayers.shader();
    { const CombinerProgram scoped(caps, material(slots(0, -1, -1, 1))); }
    // The scoped program is built right after twoLayers, so its shader id is one higher. Its
    // destruction must delete exactly that id.
    EXPECT_TRUE(rec.contains(fmt("glDeleteFragmentShaderATI", id + 1)));
}

TEST(CombinerProgramTest, ConstantsFromMaterialAmbientAndLight) {
    GlRecorder rec;
    const Material m = material(slots(0, -1, -1, 1));  // ambient (0.4, 0.2, 2), diffuse (0.5, 0.8, 1) alpha 0.5
    const ColourRgba ambient{0.5f, 0.5f, 0.25f, 1};
    // Diffuse (2, 1, 4), specular (2, 2, 2): products above 1 are clamped.
    const Light light("lamp", -1, false, Light::kPoint, {1, 0.5f, 2, 1}, 2, 0, 0, 0, -1, false);

    CombinerProgram shader(driver(true, false), m);
    rec.clear();
    // With no ambient or light, the constants are the material's own values, clamped, alpha 1:
    // ambient (0.4, 0.2, 1), diffuse (0.5, 0.8, 1) and specular (0.9, 0.6, 0.3).
    shader.setMaterial(&m);  // no ambient or light yet
    EXPECT_EQ(rec.calls(),
              (Calls{fmt("glSetFragmentShaderConstantATI", GL_CON_0_ATI, GlRecorder::Floats{0.4f, 0.2f, 1, 1}),
                     fmt("glSetFragmentShaderConstantATI", GL_CON_1_ATI, GlRecorder::Floats{0.5f, 0.8f, 1, 1}),
                     fmt("glSetFragmentShaderConstantATI", GL_CON_2_ATI, GlRecorder::Floats{0.9f, 0.6f, 0.3f, 1})}));
    rec.clear();
    // Ambient (0.4, 0.2, 2) times (0.5, 0.5, 0.25) gives (0.2, 0.1, 0.5). Diffuse (0.5, 0.8, 1)
    // times (2, 1, 4) gives (1, 0.8, 4), clamped to (1, 0.8, 1). Specular (0.9, 0.6, 0.3) times 2
    // gives (1.8, 1.2, 0.6), clamped to (1, 1, 0.6).
    shader.setInputs(&m, &ambient, &light);
    EXPECT_EQ(rec.calls(),
              (Calls{fmt("glSetFragmentShaderConstantATI", GL_CON_0_ATI, GlRecorder::Floats{0.2f, 0.1f, 0.5f, 1}),
                     fmt("glSetFragmentShaderConstantATI", GL_CON_1_ATI, GlRecorder::Floats{1, 0.8f, 1, 1}),
                     fmt("glSetFragmentShaderConstantATI", GL_CON_2_ATI, GlRecorder::Floats{1, 1, 0.6f, 1})}));

    CombinerProgram combiners(driver(false, true), m);
    rec.clear();
    // Register combiners take only the ambient and diffuse constants. Their bump set-up has no
    // specular term.
    combiners.setInputs(&m, &ambient, &light);
    EXPECT_EQ(rec.calls(),
              (Calls{fmt("glCombinerParameterfvNV", GL_CONSTANT_COLOR0_NV, GlRecorder::Floats{0.2f, 0.1f, 0.5f, 1}),
                     fmt("glCombinerParameterfvNV", GL_CONSTANT_COLOR1_NV, GlRecorder::Floats{1, 0.8f, 1, 1})}));

    // Without a bump map nothing is sent.
    const Material specularOnly = material(slots(0, -1, 1, -1));
    CombinerProgram noBump(driver(true, false), specularOnly);
    rec.clear();
    // Without a bump map the constants feed nothing, so neither setInputs nor setLight sends any
    // call.
    noBump.setInputs(&specularOnly, &ambient, &light);
    noBump.setLight(&light);
    EXPECT_TRUE(rec.calls().empty());
}
