// Material: the surface of a loaded object's triangles. It carries the
// colours, diffuse coefficient, transparency and specular power (possibly
// driven by curves) and turns them into the ambient, diffuse and specular
// colours of the OpenGL material; it also carries its texture slots and the
// blend value, which the render context reads when it builds the material's
// combiner program and when it draws.
//
// Owned by its object in its material table. The object loader constructs it
// and then registers it with the render context (setRenderId with the index
// createProgram returns); the object update updates it once per frame. Main
// thread only.
#pragma once

#include <cstdint>

#include "motion/AnimCurve.h"
#include "motion/ColourRgba.h"

class Material {
public:
    static constexpr int kMaxNameLength = 255;

    enum Shading : int32_t { kDiffuse = 0, kDiffuseSpecular = 1 };
    enum AlphaSource : int32_t { kOpaque = 1, kColourKeyed = 2, kTextureAlpha = 3 };

    // Texture slots (indices into the object's texture table, -1 none), the
    // blend value of the layers and where the alpha comes from.
    struct Textures {
        int32_t layer1 = -1;
        int32_t layer2 = -1;
        int32_t specular = -1;
        int32_t bump = -1;
        int32_t blend = 0;
        int32_t alphaSource = kOpaque;
    };

    // specular null means none: (0, 0, 0, 1). The transparency range starts as
    // the transparency itself. Ends with one forced update. The name is cut
    // at 255 characters.
    Material(const char* name, int shading, const ColourRgba& colour, const ColourRgba& ambient,
             const ColourRgba* specular, float transparency, float diffuseCoefficient, float specularPower,
             const Textures& textures);

    // Channels 40 to 51 by the owner rule of motion/AnimCurve.h. While a
    // transparency curve with keys is bound, the transparency range is its
    // least and greatest key value.
    void bindCurve(int channel, int curveIndex, AnimCurveTable curves);
    // When animated or forced: the bound channels take their curves' values
    // and the output colours are formed.
    void update(AnimCurveTable curves, float time, bool force);

    // The index of the material's combiner program in its render context.
    void setRenderId(int id) { renderIndex = id; }
    int renderId() const { return renderIndex; }

    const char* name() const { return materialName; }
    int shading() const { return shadingKind; }
    const Textures& textures() const { return slots; }
    bool isAnimated() const { return animated; }
    float time() const { return updateTime; }
    bool isTransparent() const { return transparencyValue > 0.0f; }
    float transparency() const { return transparencyValue; }
    float transparencyMin() const { return transparencyLow; }
    float transparencyMax() const { return transparencyHigh; }
    float diffuseCoefficient() const { return diffuseFactor; }
    float specularPower() const { return power; }

    const ColourRgba& ambient() const { return ambientColour; }
    const ColourRgba& colour() const { return diffuseColour; }
    const ColourRgba& specular() const { return specularColour; }
    // ambient; diffuse coefficient x colour with alpha 1 - transparency; specular.
    const ColourRgba& ambientOut() const { return ambientResult; }
    const ColourRgba& diffuseOut() const { return diffuseResult; }
    const ColourRgba& specularOut() const { return specularResult; }

private:
    static constexpr int kChannelCount = kChannelSpecularPower - kChannelDiffuse + 1;

    char materialName[kMaxNameLength + 1];
    int32_t shadingKind;
    Textures slots;
    bool animated = false;
    float updateTime = 0.0f;
    ColourRgba ambientColour;
    ColourRgba diffuseColour;
    ColourRgba specularColour;
    ColourRgba ambientResult;
    ColourRgba diffuseResult;
    ColourRgba specularResult;
    float transparencyValue;
    float diffuseFactor;
    float power;
    float transparencyLow;
    float transparencyHigh;
    int32_t renderIndex = -1;
    int32_t channelCurves[kChannelCount];  // by channel - 40; -1 none
};
