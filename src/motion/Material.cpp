/*
 * Keeps a material's input values and its output colours in step. The constructor stores the
 * colours, coefficients and texture slots, marks every channel unbound and forms the outputs with
 * one forced update. bindCurve records a curve per channel and reads the transparency range from
 * the bound transparency curve. update then writes each bound channel's curve value at the given
 * time into the inputs and recomputes the three output colours from them.
 */
#include "motion/Material.h"

#include <cstring>

Material::Material(const char* name, int shading, const ColourRgba& colour, const ColourRgba& ambient,
                   const ColourRgba* specular, float transparency, float diffuseCoefficient, float specularPower,
                   const Textures& textures)
    : shadingKind(shading),
      slots(textures),
      ambientColour(ambient),
      diffuseColour(colour),
      specularColour(specular ? *specular : ColourRgba{0.0f, 0.0f, 0.0f, 1.0f}),
      transparencyValue(transparency),
      diffuseFactor(diffuseCoefficient),
      power(specularPower),
      transparencyLow(transparency),
      transparencyHigh(transparency) {
    std::strncpy(materialName, name ? name : "", kMaxNameLength);
    // strncpy writes no terminator when the name has 255 or more characters, so the last byte of
    // the buffer closes it.
    materialName[kMaxNameLength] = '\0';
    // This must come before the forced update below, which reads every entry.
    for (int32_t& c : channelCurves) {
        c = -1;
    }
    update({}, 0.0f, true);
}

void Material::bindCurve(int channel, int curveIndex, AnimCurveTable curves) {
    if (!AnimCurve::bindable(curves, curveIndex, materialName, &animated)) return;
    if (channel >= kChannelDiffuse && channel <= kChannelSpecularPower) {
        // Channels outside this range are not stored.
        channelCurves[channel - kChannelDiffuse] = curveIndex;
    }
    // A curve without keys has no range (its bounds would be inverted and the
    // material would count as neither translucent nor opaque).
    const int transparencyCurve = channelCurves[kChannelTransparency - kChannelDiffuse];
    // The range is read again on every bind, from the table passed to that call.
    if (transparencyCurve >= 0 && size_t(transparencyCurve) < curves.size()) {
        const AnimCurve& curve = curves[size_t(transparencyCurve)];
        if (curve.keyCount() > 0) {
            transparencyLow = curve.minimumValue();
            transparencyHigh = curve.maximumValue();
        }
    }
}

void Material::update(AnimCurveTable curves, float time, bool force) {
    updateTime = time;
    // The time is stored even when nothing is recomputed.
    if (!animated && !force) {
        return;
    }
    const auto apply = [&](int channel, float& value) {
        AnimCurve::applyTo(curves, channelCurves[channel - kChannelDiffuse], time, value);
    };
    apply(kChannelDiffuse, diffuseFactor);
    apply(kChannelTransparency, transparencyValue);
    apply(kChannelAmbientRed, ambientColour.r);
    apply(kChannelAmbientGreen, ambientColour.g);
    apply(kChannelAmbientBlue, ambientColour.b);
    apply(kChannelColourRed, diffuseColour.r);
    apply(kChannelColourGreen, diffuseColour.g);
    apply(kChannelColourBlue, diffuseColour.b);
    apply(kChannelSpecularRed, specularColour.r);
    apply(kChannelSpecularGreen, specularColour.g);
    apply(kChannelSpecularBlue, specularColour.b);
    apply(kChannelSpecularPower, power);

    ambientResult = ambientColour;
    diffuseResult = diffuseColour.scaledRgb(diffuseFactor);
    // Alpha is set after scaling and replaces the colour's own alpha. Coefficient 0.8, colour (1,
    // 0.5, 0) and transparency 0.25 give (0.8, 0.4, 0, 0.75).
    diffuseResult.a = 1.0f - transparencyValue;
    specularResult = specularColour;
}
