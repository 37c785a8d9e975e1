// Combiner programs drawn on Mesa: a quad with known textures, primary and
// secondary colours and constants, read back and compared with the colour
// the program's formula gives, computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "motion/Light.h"
#include "motion/Material.h"
#include "render/RenderContext.h"
#include "gl/GlApi.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

// A colour with each channel in 0..1. Alpha is also used as the attenuation or the gloss factor,
// depending on the scene field.
struct Rgba {
    float r, g, b, a;
};

// Byte-exact values, so textures and colours reach GL unrounded.
constexpr float q(int byte) { return static_cast<float>(byte) / 255.0f; }

// Clamps to 0..1, the range GL keeps for colours, so products above 1 compare as 1.
float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Maps a stored 0..1 component to -1..1 for vector use: byte 255 gives 1, byte 0 gives -1 and byte
// 128 gives about 0.004.
float expand(float v) { return 2.0f * v - 1.0f; }
// Dot product of two expanded vectors, RGB only. With kNormal and kLightVector this is N·L, and
// with the half vector it is N·H.
float dot3(const Rgba& a, const Rgba& b) {
    return expand(a.r) * expand(b.r) + expand(a.g) * expand(b.g) + expand(a.b) * expand(b.b);
}
// Per-channel product, alpha included. This is the modulate used for textures times the primary
// colour.
Rgba mul(const Rgba& a, const Rgba& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// One material drawn through its program.
struct Scene {
    // Which of the four texture slots are present. Absent slots still hold colours, but expected()
    // ignores them through these flags.
    bool hasLayer1 = false, hasLayer2 = false, hasSpecularMap = false, hasBump = false;
    Rgba layer1{}, layer2{}, specularMap{}, bump{};
    // Blend mode between layer 1 and layer 2. expected() uses it only when both layers are
    // present.
    int blend = 0;
    int shading = Material::kDiffuse;
    float power = 0;
    // Primary and secondary colours drawn per vertex. In bump scenes they carry the light vector
    // and the half vector.
    Rgba primary{}, secondary{};
    ColourRgba colour{1, 1, 1, 1}, ambient{1, 1, 1, 1}, specular{1, 1, 1, 1};
    ColourRgba sceneAmbient{1, 1, 1, 1};  // intensity 1
    ColourRgba lightColour{1, 1, 1, 1};   // intensity 1
};

// The colour the fragment-shader formulas give.
Rgba expected(const Scene& s) {
    // k0, k1 and k2 mirror the shader's three constants: material ambient times scene ambient,
    // diffuse colour times light colour, and specular against white light. Each is clamped per
    // channel.
    const ColourRgba& a = s.ambient;
    const ColourRgba k0{saturate(a.r * s.sceneAmbient.r), saturate(a.g * s.sceneAmbient.g),
                        saturate(a.b * s.sceneAmbient.b), 1};
    const ColourRgba k1{saturate(s.colour.r * s.lightColour.r), saturate(s.colour.g * s.lightColour.g),
                        saturate(s.colour.b * s.lightColour.b), 1};
    const ColourRgba& sp = s.specular;
    const ColourRgba k2{saturate(sp.r), saturate(sp.g), saturate(sp.b), 1};  // white light specular

    Rgba base = s.layer1;
    if (s.hasLayer2) {
        const Rgba& t1 = s.layer1;
        const Rgba& t2 = s.layer2;
        // Layer 2 without layer 1 is always a replace, whatever blend says.
        const int blend = s.hasLayer1 ? s.blend : 0;
        // Blend 0 replaces, 1 mixes layer 2 over layer 1 by layer 2's alpha, and 2 multiplies. Any
        // other value keeps layer 1 unchanged. Alpha comes from layer 1 except on replace.
        if (blend == 0) base = t2;
        if (blend == 1) base = {t2.a * t2.r + (1 - t2.a) * t1.r, t2.a * t2.g + (1 - t2.a) * t1.g,
                                t2.a * t2.b + (1 - t2.a) * t1.b, t1.a};
        if (blend == 2) base = {t1.r * t2.r, t1.g * t2.g, t1.b * t2.b, t1.a};
    }
    const bool textured = s.hasLayer1 || s.hasLayer2;
    const Rgba& p = s.primary;
    Rgba out;
    // Bump lighting: N·L scales the texture, or gives plain grey when untextured. It is then
    // multiplied by k1, k0 is added, and the whole is scaled by the light vector's alpha.
    if (s.hasBump) {
        const float diffuse = saturate(dot3(s.bump, p));
        const Rgba lit = textured ? Rgba{base.r * diffuse, base.g * diffuse, base.b * diffuse, 1}
                                  : Rgba{diffuse, diffuse, diffuse, 1};
        out = {(lit.r * k1.r + k0.r) * p.a, (lit.g * k1.g + k0.g) * p.a, (lit.b * k1.b + k0.b) * p.a, 1};
        if (s.shading == Material::kDiffuseSpecular) {
            float e = 1;
            // The exponent doubles for each threshold the power exceeds. Power 20 passes 1.5, 3, 6
            // and 12 and gives 16, while power 1 keeps 1 and power 100 gives 64.
            for (float threshold : {1.5f, 3.0f, 6.0f, 12.0f, 24.0f, 48.0f}) {
                if (s.power > threshold) e *= 2;
            }
            // The highlight is weighted by the normal map's alpha and the attenuation before k2
            // colours it.
            const float highlight = std::pow(saturate(dot3(s.bump, s.secondary)), e) * s.bump.a * p.a;
            out.r += highlight * k2.r;
            out.g += highlight * k2.g;
            out.b += highlight * k2.b;
        }
    } else if (s.shading == Material::kDiffuseSpecular && s.hasSpecularMap) {
        const Rgba& m = s.specularMap;
        const Rgba& h = s.secondary;
        out = textured ? Rgba{base.r * p.r + m.r * h.r, base.g * p.g + m.g * h.g, base.b * p.b + m.b * h.b, base.a * p.a}
                       : Rgba{m.r * h.r + p.r, m.g * h.g + p.g, m.b * h.b + p.b, p.a};
    } else {
        out = textured ? mul(base, p) : p;
    }
    // Every channel, alpha included, is clamped last, as the frame buffer does.
    return {saturate(out.r), saturate(out.g), saturate(out.b), saturate(out.a)};
}

// ctx is declared after log, so it is destroyed first. TearDown runs before either is destroyed,
// so textures are deleted while the context exists.
class CombinerProgramMesaTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (GLuint t : textureNames) gl.DeleteTextures(1, &t);
    }

    // Uploads c as a single RGBA8 texel with nearest filtering, so every sample of the quad reads
    // exactly that colour. The name is recorded for TearDown.
    GLuint makeTexture(const Rgba& c) {
        const uint8_t pixel[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
        GLuint name = 0;
        gl.GenTextures(1, &name);
        gl.BindTexture(GL_TEXTURE_2D, name);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        textureNames.push_back(name);
        return name;
    }

    // Rounds to the nearest byte. q(n) values therefore come back as exactly n.
    static uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(saturate(v) * 255.0f)); }

    // Draws s full screen through rc and returns the centre pixel.
    Rgba draw(RenderContext& rc, const Scene& s, int* kind = nullptr) {
        // Slot indices are fixed per kind (0 to 3), and -1 marks an absent texture.
        Material::Textures slots;
        slots.layer1 = s.hasLayer1 ? 0 : -1;
        slots.layer2 = s.hasLayer2 ? 1 : -1;
        slots.specular = s.hasSpecularMap ? 2 : -1;
        slots.bump = s.hasBump ? 3 : -1;
        slots.blend = s.blend;
        Material material("surface", s.shading, s.colour, s.ambient, &s.specular, 0, 1, s.power, slots);
        // The program is built from the material and its id is kept on the material. rc.program
        // then reports which kind was chosen.
        material.setRenderId(rc.createProgram(material));
        if (kind) *kind = rc.program(material.renderId())->kind();

        // Both lights have intensity 1, so k0 and k1 are the plain products expected() computes.
        Light ambientLight("fill", -1, false, Light::kAmbient, s.sceneAmbient, 1, 0, 0, 0, -1, false);
        Light light("lamp", -1, false, Light::kPoint, s.lightColour, 1, 0, 0, 0, -1, false);
        rc.setAmbient(&ambientLight);
        // rc is reused for every case, so earlier lights are cleared before this lamp is enabled.
        rc.disableAllLights();
        rc.enableLight(light);
        rc.setMaterial(&material, 1);
        rc.setCullMode(kCullOff);  // the view-to-eye flip turns the quad round

        // Units as the fragment shader expects: present textures in order.
        // (Made first: making a texture binds it to the active unit.)
        const std::pair<bool, Rgba> layers[] = {{s.hasLayer1, s.layer1}, {s.hasLayer2, s.layer2},
                                                {s.hasSpecularMap, s.specularMap}, {s.hasBump, s.bump}};
        std::vector<GLuint> names;
        for (const auto& [present, colour] : layers) {
            if (present) names.push_back(makeTexture(colour));
        }
        // Present textures take consecutive units in the order layer 1, layer 2, specular map,
        // bump. With layer 1 and a bump map only, the bump texture sits on unit 1.
        for (size_t unit = 0; unit < names.size(); ++unit) rc.bindTexture(static_cast<int>(unit), nullptr, names[unit]);

        // The frame buffer may have no alpha: the colour is read opaque, then
        // blended over black, which gives colour x alpha.
        const Rgba opaque = drawQuad(s);
        // The second draw blends over the black clear, which leaves colour times alpha in the
        // buffer.
        rc.setBlendMode(kBlendTranslucent);
        const Rgba blended = drawQuad(s);
        rc.setBlendMode(kBlendOpaque);
        // Units and material are cleared so the next case starts from nothing bound.
        for (int u = 0; u < 4; ++u) rc.bindTexture(u, nullptr, 0);
        rc.setMaterial(nullptr, 1);
        const float brightest = std::max({opaque.r, opaque.g, opaque.b});
        // Alpha is the ratio of blended to opaque brightness: 0.8 opaque and 0.4 blended give 0.5.
        // At or below 0.2 the ratio is too coarse, and -1 tells expectNear to skip alpha.
        const float alpha = brightest > 0.2f ? std::max({blended.r, blended.g, blended.b}) / brightest : -1.0f;
        return {opaque.r, opaque.g, opaque.b, alpha};
    }

    // Clears, draws a full-viewport quad in the scene's primary and secondary colours, and reads
    // the centre pixel of the 64×64 target.
    Rgba drawQuad(const Scene& s) {
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Begin(GL_QUADS);
        gl.Color4f(s.primary.r, s.primary.g, s.primary.b, s.primary.a);
        gl.SecondaryColor3fEXT(s.secondary.r, s.secondary.g, s.secondary.b);
        gl.Vertex3f(-1, -1, 0);
        gl.Vertex3f(1, -1, 0);
        gl.Vertex3f(1, 1, 0);
        gl.Vertex3f(-1, 1, 0);
        gl.End();
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        const uint32_t p = ctx.readPixel(32, 32);
        // The read-back word holds red, green and blue in bits 16–23, 8–15 and 0–7. Alpha is
        // reported as 1 and found separately by draw().
        return {q((p >> 16) & 0xFF), q((p >> 8) & 0xFF), q(p & 0xFF), 1};
    }

    LogCapture log;
    // 64×64 matches the RenderContext size and puts pixel (32, 32) at the centre.
    GlTestContext ctx{64, 64};
    std::vector<GLuint> textureNames;
};

void expectNear(const Rgba& got, const Rgba& want, const std::string& what) {
    // Three byte steps, which allows for rounding in each stage of the combiner.
    constexpr float kTolerance = 3.0f / 255.0f;
    EXPECT_NEAR(got.r, want.r, kTolerance) << what;
    EXPECT_NEAR(got.g, want.g, kTolerance) << what;
    EXPECT_NEAR(got.b, want.b, kTolerance) << what;
    // A negative alpha means draw() could not measure it.
    if (got.a >= 0) {
        EXPECT_NEAR(got.a, want.a, 0.03f) << what;  // a ratio of two read-backs
    }
}

// A normal map texel tilted towards the light, a light vector, a half vector.
constexpr Rgba kNormal{q(160), q(150), q(230), q(200)};
// The alpha becomes p.a in expected(), scaling the whole lit result.
constexpr Rgba kLightVector{q(200), q(170), q(220), q(230)};  // alpha: attenuation
constexpr Rgba kHalfVector{q(150), q(160), q(245), 1};

}  // namespace

TEST_F(CombinerProgramMesaTest, FragmentShaderMatchesItsFormulas) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // Without the extension there is no fragment-shader path to check.
    if (!rc.capabilities().fragmentShader) GTEST_SKIP() << "no GL_ATI_fragment_shader";
    // Register combiners are chosen over the fragment shader when both exist, so their presence
    // would change every case's kind.
    ASSERT_FALSE(rc.capabilities().registerCombiners);

    struct Case {
        const char* what;
        Scene scene;
    };
    std::vector<Case> cases;
    Scene bump;
    bump.hasLayer1 = bump.hasBump = true;
    bump.layer1 = {q(200), q(120), q(60), q(255)};
    bump.bump = kNormal;
    bump.shading = Material::kDiffuseSpecular;
    // Power 20 exceeds four thresholds, which gives an exponent of 16.
    bump.power = 20;  // N.H to the 16th
    bump.primary = kLightVector;
    bump.secondary = kHalfVector;
    bump.colour = {q(230), q(210), q(250), 1};
    bump.ambient = {q(40), q(50), q(30), 1};
    bump.specular = {q(180), q(200), q(220), 1};
    bump.sceneAmbient = {q(128), q(255), q(64), 1};
    bump.lightColour = {q(255), q(200), q(150), 1};
    cases.push_back({"bump, specular, power 20", bump});
    // These powers give exponents 1, 2, 4, 8, 16, 32 and 64, one case per step of the doubling.
    for (float power : {1.0f, 2.0f, 4.0f, 8.0f, 13.0f, 30.0f, 100.0f}) {
        Scene s = bump;
        s.power = power;
        s.secondary = {q(180), q(170), q(235), 1};
        cases.push_back({"bump, power thresholds", s});
    }
    {
        Scene s = bump;
        s.hasLayer1 = false;
        // Power 1 passes no threshold, so the highlight is N·H itself.
        s.power = 1;  // the specular factor as the dot product leaves it
        cases.push_back({"bump untextured, power 1", s});
    }
    {
        Scene s = bump;
        s.shading = Material::kDiffuse;
        s.hasLayer2 = true;
        s.layer2 = {q(100), q(255), q(200), q(128)};
        // Blend 3 matches no blend formula, so expected() keeps layer 1 unchanged for it.
        for (int blend : {0, 1, 2, 3}) {
            s.blend = blend;
            cases.push_back({"bump, diffuse only, two layers", s});
        }
        // Without layer 1 the blend is ignored and layer 2 is used as it stands.
        s.hasLayer1 = false;
        cases.push_back({"bump, diffuse only, layer 2 alone", s});
    }
    {
        Scene s = bump;
        s.hasLayer2 = true;
        s.layer2 = {q(100), q(255), q(200), q(128)};
        for (float power : {1.0f, 20.0f, 100.0f}) {
            s.power = power;
            for (int blend : {0, 1, 2, 3}) {
                s.blend = blend;
                cases.push_back({"bump, specular, two layers", s});
            }
        }
    }
    {
        // All four textures: the bump map lands in R3.
        Scene s = bump;
        // With all four present, the texture units are 0 to 3 in slot order.
        s.hasLayer2 = s.hasSpecularMap = true;
        s.layer2 = {q(100), q(255), q(200), q(128)};
        s.specularMap = {q(90), q(160), q(220), q(255)};
        for (int blend : {1, 3}) {
            s.blend = blend;
            cases.push_back({"bump, specular, all four textures", s});
        }
    }
    // Specular-map scenes with no bump. Diffuse-only shading must ignore the map and give plain
    // modulation.
    Scene specular;
    specular.hasLayer1 = specular.hasSpecularMap = true;
    specular.layer1 = {q(200), q(120), q(60), q(180)};
    specular.specularMap = {q(90), q(160), q(220), q(255)};
    specular.shading = Material::kDiffuseSpecular;
    specular.primary = {q(150), q(170), q(120), q(200)};
    specular.secondary = {q(200), q(100), q(50), 1};
    cases.push_back({"specular map, textured", specular});
    specular.hasLayer1 = false;
    cases.push_back({"specular map, untextured", specular});
    specular.shading = Material::kDiffuse;
    cases.push_back({"specular map, diffuse only, untextured", specular});
    specular.hasLayer1 = true;
    cases.push_back({"specular map, diffuse only, textured", specular});

    for (const Case& c : cases) {
        int kind = -1;
        const Rgba got = draw(rc, c.scene, &kind);
        // Every scene here has a bump or a specular map, so each must get the fragment-shader
        // kind.
        EXPECT_EQ(kind, CombinerProgram::kFragmentShader) << c.what;
        expectNear(got, expected(c.scene), std::string(c.what) + " power " + std::to_string(c.scene.power) +
                                               " blend " + std::to_string(c.scene.blend));
    }
    // A program the driver refused would still draw something, so the log must also show no
    // refusal.
    EXPECT_EQ(log.count("refused the fragment shader"), 0) << log.all();
}

// A plain material: the fixed-function environment, layer 1 modulated by the
// colour on unit 0 and layer 2 combined on unit 1 by the blend value.
TEST_F(CombinerProgramMesaTest, PlainMaterialMatchesTheTextureEnvironment) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // Two texture units are needed for layer 2.
    ASSERT_TRUE(rc.capabilities().multitexture);
    Scene s;
    s.hasLayer1 = true;
    s.layer1 = {q(200), q(120), q(60), q(180)};
    s.primary = {q(150), q(170), q(250), q(200)};
    // Unit 0 modulates layer 1 by the primary colour. Every layer-2 case combines its texture with
    // this value.
    const Rgba c0 = mul(s.layer1, s.primary);
    int kind = -1;
    expectNear(draw(rc, s, &kind), c0, "layer 1 alone");
    // No bump or specular map, so the fixed-function environment is used.
    EXPECT_EQ(kind, CombinerProgram::kFixedFunction);

    s.hasLayer2 = true;
    const Rgba t = {q(100), q(255), q(30), q(100)};
    s.layer2 = t;
    const struct {
        int blend;
        Rgba colour;
    } cases[] = {
        {0, t},                                                                      // replace
        {1, {c0.r * (1 - t.a) + t.r * t.a, c0.g * (1 - t.a) + t.g * t.a, c0.b * (1 - t.a) + t.b * t.a, c0.a}},  // decal
        {2, mul(c0, t)},                                                             // modulate
        {3, {c0.r * (1 - t.r), c0.g * (1 - t.g), c0.b * (1 - t.b), c0.a * t.a}},    // blend, black environment
        {4, {saturate(c0.r + t.r), saturate(c0.g + t.g), saturate(c0.b + t.b), c0.a * t.a}},  // add
    };
    // Each blend value selects the environment mode of unit 1, and the colours beside each case
    // give that mode's formula.
    for (const auto& c : cases) {
        s.blend = c.blend;
        expectNear(draw(rc, s), c.colour, "blend " + std::to_string(c.blend));
    }
}
