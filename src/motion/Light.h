// Light: a light of a loaded object. It hangs under a transform node, turns
// its colour and intensity (possibly driven by curves) into the ambient,
// diffuse and specular colours OpenGL receives, follows its node into view
// space, and answers the range and attenuation questions of lighting and
// shadows. A light with a flare texture does not illuminate; it is drawn as a
// flare by the glow effects, which keep its fade.
//
// Owned by its object in its light table. Each frame the object updates its
// lights after the nodes have their model-view matrices for the frame's
// camera; the render context then reads the eye-space values. Main thread only.
#pragma once

#include <cstdint>

#include "motion/AnimCurve.h"
#include "motion/BoundingBox.h"
#include "motion/ColourRgba.h"
#include "motion/Matrix4x3.h"
#include "motion/TransformNode.h"
#include "motion/Vector3.h"

class Light {
public:
    static constexpr int kMaxNameLength = 255;

    enum Type : int32_t { kDirectional = 0, kAmbient = 1, kPoint = 2, kSpot = 3 };
    enum Decay : int32_t { kNoDecay = 0, kLinear = 1, kQuadratic = 2, kCubic = 3 };

    // The range of a light without (or with an unknown) decay.
    static constexpr float kUnlimitedRange = 5000.0f;

    // colour goes to the ambient colour of an ambient light and to the diffuse
    // colour of the others, whose specular colour is then white. coneAngle is
    // the full angle (degrees); the light keeps half of it. flareTexture -1
    // makes an illuminating light, any other index a flare. Ends with one
    // forced update without curves or nodes. The name is cut at 255 characters.
    Light(const char* name, int parentNode, bool castsShadows, int type, const ColourRgba& colour,
          float intensity, int decay, float coneAngle, float penumbra, int flareTexture, bool isSun);

    // Channels 20-22 (colour), 23 (intensity), 24 (cone half-angle, taken as it
    // stands), 25 (penumbra) by the owner rule of motion/AnimCurve.h.
    void bindCurve(int channel, int curveIndex, AnimCurveTable curves);
    // Colours from the channels (when animated or forced), then the eye-space
    // place and direction from the parent node (when the node table is given),
    // then the range.
    void update(AnimCurveTable curves, TransformNodeTable nodes, float time, bool force);

    // The largest distance from the light to a corner of box (taken through
    // worldMatrix) that lies within the range; 0 when no corner does. Reads
    // the box's corners (made by makeCorners). A shadow volume reaches this far.
    float farthestCornerInRange(const BoundingBox& box, const Matrix4x3& worldMatrix) const;
    // The light's strength at the nearest corner of box through worldMatrix:
    // the intensity over (m + 1), (m^2 + 1) or (m^3 + 1) by decay, with m that
    // distance; the intensity itself without decay.
    float attenuationAt(const BoundingBox& box, const Matrix4x3& worldMatrix) const;

    const char* name() const { return lightName; }
    int type() const { return lightType; }
    int decay() const { return decayKind; }
    int parentNodeIndex() const { return parentNode; }
    bool isAnimated() const { return animated; }
    bool illuminates() const { return illuminating; }
    bool hasFlare() const { return flare; }
    bool isSun() const { return sun; }
    bool castsShadows() const { return shadows; }
    int flareTexture() const { return flareTextureIndex; }
    float lastTime() const { return updateTime; }
    // Time since the previous update, never negative: what a flare's fade moves by.
    float frameDelta() const { return delta; }
    // As before the first update: no time seen yet.
    void restartClock() {
        updateTime = 0.0f;
        delta = 0.0f;
    }

    float intensity() const { return intensityValue; }
    float coneHalfAngle() const { return coneHalf; }  // degrees
    float penumbra() const { return penumbraAngle; }  // degrees
    // Distance beyond which the light has no effect; -1 or less: no reach.
    float range() const { return reach; }

    const ColourRgba& ambientColour() const { return ambient; }
    const ColourRgba& colour() const { return diffuse; }
    const ColourRgba& specularColour() const { return specular; }
    // Intensity x the colours above, alpha copied: what OpenGL receives.
    const ColourRgba& ambientOut() const { return ambientResult; }
    const ColourRgba& diffuseOut() const { return diffuseResult; }
    const ColourRgba& specularOut() const { return specularResult; }

    const Vector3& worldPosition() const { return worldPlace; }
    const Vector3& eyePosition() const { return eyePlace; }  // view space
    const Vector3& eyeDirection() const { return eyeDir; }   // unit, view space
    const Matrix4x3& eyeMatrix() const { return eyeTransform; }

private:
    void computeRange();

    char lightName[kMaxNameLength + 1];
    bool animated = false;
    float updateTime = 0.0f;
    float delta = 0.0f;  // never negative
    int32_t lightType;
    float intensityValue;
    int32_t decayKind;
    float coneHalf;
    float penumbraAngle;
    float reach = kUnlimitedRange;
    ColourRgba ambient;
    ColourRgba diffuse;
    ColourRgba specular;
    ColourRgba ambientResult;
    ColourRgba diffuseResult;
    ColourRgba specularResult;
    Vector3 worldPlace;
    Vector3 eyePlace;
    Vector3 eyeDir{0.0f, 0.0f, -1.0f};
    Matrix4x3 eyeTransform;  // the parent's model-view matrix; identity without a parent
    bool illuminating;
    bool flare;
    bool sun;
    bool shadows;
    int32_t flareTextureIndex;
    int32_t parentNode;
    // Curves of channels 23, 20, 21, 22, 24, 25, in this order; -1 none.
    int32_t intensityCurve = -1;
    int32_t colourCurves[3] = {-1, -1, -1};
    int32_t coneCurve = -1;
    int32_t penumbraCurve = -1;
};
