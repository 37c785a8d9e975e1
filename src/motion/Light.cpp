/*
 * Keeps one light's colours, intensity and cone in step with its curves and its parent node, and
 * answers how far and how strongly it reaches. bindCurve records curve indices per channel. update
 * applies them when animated or forced, multiplies the colours by the intensity into the values
 * handed to OpenGL, follows the parent node into view and world space, and recomputes the range.
 * farthestCornerInRange and attenuationAt read that range, the world place and the intensity, so
 * they reflect the latest update.
 */
#include "motion/Light.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A light sits at its node's origin and shines along the node's -z.
constexpr Vector3 kLocalPosition{0.0f, 0.0f, 0.0f};
constexpr Vector3 kLocalDirection{0.0f, 0.0f, -1.0f};

constexpr float kNoCorner = 999999.0f;

}  // namespace

Light::Light(const char* name, int parentNode, bool castsShadows, int type, const ColourRgba& colour,
             float intensity, int decay, float coneAngle, float penumbra, int flareTexture, bool isSun)
    : lightType(type),
      intensityValue(intensity),
      decayKind(decay),
      coneHalf(coneAngle * 0.5f),
      penumbraAngle(penumbra),
      illuminating(flareTexture == -1),
      flare(flareTexture != -1),
      sun(isSun),
      shadows(castsShadows),
      flareTextureIndex(flareTexture),
      parentNode(parentNode) {
    std::strncpy(lightName, name ? name : "", kMaxNameLength);
    lightName[kMaxNameLength] = '\0';
    const ColourRgba black{0.0f, 0.0f, 0.0f, 1.0f};
    ambient = diffuse = specular = black;
    // Any other type number keeps all three colours black.
    if (type == kAmbient) {
        ambient = colour;
    } else if (type == kDirectional || type == kPoint || type == kSpot) {
        diffuse = colour;
        specular = {1.0f, 1.0f, 1.0f, 1.0f};
    }
    eyeTransform.setIdentity();
    // With no curves or nodes this only forms the output colours and the range; the place stays at
    // the origin and the direction along -z.
    update({}, {}, 0.0f, true);
}

void Light::bindCurve(int channel, int curveIndex, AnimCurveTable curves) {
    if (!AnimCurve::bindable(curves, curveIndex, lightName, &animated)) return;
    switch (channel) {
    case kChannelLightIntensity:
        intensityCurve = curveIndex;
        break;
    case kChannelLightRed:
    case kChannelLightGreen:
    case kChannelLightBlue:
        colourCurves[channel - kChannelLightRed] = curveIndex;
        break;
    case kChannelConeAngle:
        coneCurve = curveIndex;
        break;
    case kChannelPenumbraAngle:
        penumbraCurve = curveIndex;
        break;
    default:
        break;
    }
}

void Light::update(AnimCurveTable curves, TransformNodeTable nodes, float time, bool force) {
    // Time going backwards, as after restartClock, gives a delta of 0 rather than a negative fade
    // step.
    delta = std::max(time - updateTime, 0.0f);
    updateTime = time;

    if (animated || force) {
        // The red, green and blue curves drive whichever colour the type uses. The outputs are
        // refreshed only here, so a light that is not animated keeps those from its constructor's
        // forced update.
        ColourRgba& tint = lightType == kAmbient ? ambient : diffuse;
        AnimCurve::applyTo(curves, intensityCurve, time, intensityValue);
        AnimCurve::applyTo(curves, colourCurves[0], time, tint.r);
        AnimCurve::applyTo(curves, colourCurves[1], time, tint.g);
        AnimCurve::applyTo(curves, colourCurves[2], time, tint.b);
        AnimCurve::applyTo(curves, coneCurve, time, coneHalf);
        AnimCurve::applyTo(curves, penumbraCurve, time, penumbraAngle);
        ambientResult = ambient.scaledRgb(intensityValue);
        diffuseResult = diffuse.scaledRgb(intensityValue);
        specularResult = specular.scaledRgb(intensityValue);
    }

    eyePlace = worldPlace = kLocalPosition;
    if (parentNode >= 0 && size_t(parentNode) < nodes.size()) {
        const TransformNode& node = nodes[size_t(parentNode)];
        eyeTransform = node.modelView();
        eyePlace = eyeTransform.transformPoint(kLocalPosition);
        worldPlace = node.world().transformPoint(kLocalPosition);
    }
    // Without a valid parent, eyeTransform keeps its last value while the places were reset to the
    // origin above.
    eyeDir = eyeTransform.rotateVector(kLocalDirection);
    eyeDir.normalise();

    computeRange();
}

void Light::computeRange() {
    // The distance at which the influence falls to 0.05 (intensity / 20). A
    // negative intensity (a curve may undershoot) reaches nowhere: range -1.
    const float q = std::max(20.0f * intensityValue, 0.0f);
    switch (decayKind) {
    case kLinear:
        reach = q - 1.0f;
        break;
    case kQuadratic:
        reach = std::sqrt(q) - 1.0f;
        break;
    case kCubic:
        reach = std::pow(q, 0.33333299f) - 1.0f;
        break;
    default:
        reach = kUnlimitedRange;
        break;
    }
}

float Light::farthestCornerInRange(const BoundingBox& box, const Matrix4x3& worldMatrix) const {
    float farthest = 0.0f;
    for (int i = 0; i < BoundingBox::kCornerCount; ++i) {
        const float d = worldMatrix.transformPoint(box.corner(i)).distance(worldPlace);
        // The test is strictly below reach, so a range of -1 or less leaves the result at 0.
        if (d < reach && d > farthest) farthest = d;
    }
    return farthest;
}

float Light::attenuationAt(const BoundingBox& box, const Matrix4x3& worldMatrix) const {
    if (decayKind != kLinear && decayKind != kQuadratic && decayKind != kCubic) {
        return intensityValue;
    }
    // The start value is only a seed; each of the eight corners replaces it with any smaller
    // distance.
    float m = kNoCorner;
    for (int i = 0; i < BoundingBox::kCornerCount; ++i) {
        m = std::min(m, worldMatrix.transformPoint(box.corner(i)).distance(worldPlace));
    }
    // Example with intensity 2 and the nearest corner at 3: linear 0.5, quadratic 0.2, cubic 2/28,
    // about 0.071. The default branch is reached only by cubic, since other decays returned above.
    switch (decayKind) {
    case kLinear:
        return intensityValue / (m + 1.0f);
    case kQuadratic:
        return intensityValue / (m * m + 1.0f);
    default:
        return intensityValue / (m * m * m + 1.0f);
    }
}
