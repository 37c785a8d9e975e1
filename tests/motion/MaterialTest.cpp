/*
 * Checks how a material forms its output colours from its constructor's colours, coefficient and
 * transparency. It also checks how binding a transparency curve sets the transparency range from
 * that curve's keys, and that update applies bound curves at a given time only while the material
 * is animated. Every test binds curves by their index into the same vector it later passes to
 * update.
 */
#include "motion/Material.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void expectColour(const ColourRgba& actual, const ColourRgba& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// Diffuse (0.8, 0.4, 0.2), ambient (0.1, 0.2, 0.3), no specular colour, coefficient 0.5 and
// specular power 0.
Material plain(float transparency) {
    return Material("paint", Material::kDiffuse, {0.8f, 0.4f, 0.2f, 1}, {0.1f, 0.2f, 0.3f, 1}, nullptr, transparency,
                    0.5f, 0, {});
}

AnimCurve curveWithKeys(int channel, std::initializer_list<float> values) {
    // The key count equals the list length. Keys land at times 0, 10, 20 and so on with zero
    // tangents, so an empty list gives a curve with no keys.
    AnimCurve c(int(values.size()), channel, 4, 4);
    float t = 0;
    for (float v : values) {
        c.addKey(t, v, 0, 0);
        t += 10;
    }
    c.finish();
    return c;
}

}  // namespace

TEST(MaterialTest, ConstructionFormsTheOutputColours) {
    const Material m = plain(0.25f);
    expectColour(m.ambientOut(), {0.1f, 0.2f, 0.3f, 1});
    // The diffuse colour is scaled by the 0.5 coefficient and alpha is 1 - transparency: 0.8 * 0.5
    // = 0.4 and 1 - 0.25 = 0.75.
    expectColour(m.diffuseOut(), {0.4f, 0.2f, 0.1f, 0.75f});
    expectColour(m.specularOut(), {0, 0, 0, 1});  // no specular given
    EXPECT_TRUE(m.isTransparent());
    EXPECT_FALSE(plain(0).isTransparent());
    EXPECT_EQ(m.transparencyMin(), 0.25f);
    EXPECT_EQ(m.transparencyMax(), 0.25f);
    EXPECT_EQ(m.renderId(), -1);

    const ColourRgba white{1, 1, 1, 1};
    Material::Textures textures;
    textures.layer1 = 2;
    textures.bump = 5;
    textures.blend = 1;
    const Material shiny("chrome", Material::kDiffuseSpecular, white, white, &white, 0, 1, 20, textures);
    expectColour(shiny.specularOut(), white);
    EXPECT_EQ(shiny.specularPower(), 20.0f);
    EXPECT_EQ(shiny.textures().layer1, 2);
    // Texture slots left unset in Textures stay at -1.
    EXPECT_EQ(shiny.textures().layer2, -1);
    EXPECT_EQ(shiny.textures().bump, 5);
    EXPECT_EQ(shiny.textures().alphaSource, Material::kOpaque);
}

TEST(MaterialTest, TransparencyRangeFollowsTheCurvesKeys) {
    std::vector<AnimCurve> curves;
    curves.push_back(curveWithKeys(kChannelTransparency, {0.6f, 0.1f, 0.3f}));
    curves.push_back(curveWithKeys(kChannelTransparency, {}));
    curves.push_back(curveWithKeys(kChannelTransparency, {0.9f}));

    Material m = plain(0.25f);
    m.bindCurve(kChannelTransparency, 0, curves);
    // The range is the minimum and maximum over all keys, not the first and last: keys 0.6, 0.1,
    // 0.3 give 0.1 to 0.6.
    EXPECT_EQ(m.transparencyMin(), 0.1f);
    EXPECT_EQ(m.transparencyMax(), 0.6f);
    // Binding another channel afterwards keeps the range.
    m.bindCurve(kChannelDiffuse, 2, curves);
    EXPECT_EQ(m.transparencyMin(), 0.1f);
    EXPECT_EQ(m.transparencyMax(), 0.6f);

    // A transparency curve without keys leaves the range alone rather than
    // inverting it to 999999 ... -999999.
    Material empty = plain(0.25f);
    empty.bindCurve(kChannelTransparency, 1, curves);
    EXPECT_EQ(empty.transparencyMin(), 0.25f);
    EXPECT_EQ(empty.transparencyMax(), 0.25f);

    // A one-key curve gives its key as the range but does not animate.
    Material single = plain(0.25f);
    single.bindCurve(kChannelTransparency, 2, curves);
    EXPECT_EQ(single.transparencyMin(), 0.9f);
    EXPECT_FALSE(single.isAnimated());
    // The material is not animated, so update at time 5 keeps the constructor's 0.25 rather than
    // the key's 0.9.
    single.update(curves, 5, false);
    EXPECT_EQ(single.transparency(), 0.25f);
}

TEST(MaterialTest, UpdateAppliesEveryChannelWhileAnimated) {
    std::vector<AnimCurve> curves;
    for (int channel = kChannelDiffuse; channel <= kChannelSpecularPower; ++channel) {
        // Curve i runs from 0 at time 0 to 0.01 * (i + 1) at time 10, so each channel ends on a
        // distinct value that shows where it landed.
        curves.push_back(curveWithKeys(channel, {0, 0.01f * float(channel - kChannelDiffuse + 1)}));
    }
    Material m = plain(0);
    for (int i = 0; i < int(curves.size()); ++i) {
        m.bindCurve(curves[size_t(i)].channel(), i, curves);
    }
    EXPECT_TRUE(m.isAnimated());
    // At time 10 every curve sits on its last key. The expectations below fix the channel order:
    // coefficient, transparency, ambient rgb, diffuse rgb, specular rgb, specular power.
    m.update(curves, 10, false);
    EXPECT_EQ(m.time(), 10.0f);
    const float coefficient = 0.01f, transparency = 0.02f;
    EXPECT_FLOAT_EQ(m.diffuseCoefficient(), coefficient);
    EXPECT_FLOAT_EQ(m.transparency(), transparency);
    expectColour(m.ambientOut(), {0.03f, 0.04f, 0.05f, 1});
    // The diffuse output is the animated diffuse colour scaled by the animated coefficient, with
    // alpha 1 - transparency.
    expectColour(m.diffuseOut(), {0.06f * coefficient, 0.07f * coefficient, 0.08f * coefficient, 1 - transparency});
    expectColour(m.specularOut(), {0.09f, 0.10f, 0.11f, 1});
    EXPECT_FLOAT_EQ(m.specularPower(), 0.12f);

    // A static material keeps its values whatever time it is updated with.
    Material still = plain(0);
    still.update(curves, 10, false);
    expectColour(still.diffuseOut(), {0.4f, 0.2f, 0.1f, 1});
}
