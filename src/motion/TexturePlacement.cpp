/*
 * Turns a texture's eight placement values into a texture matrix. The constructor and setValues
 * store the values and force an update, and bindCurve links channels 10 to 17 to curves. update
 * writes the bound curves' values in and composes the frame rotation, translation, repeat, offset
 * and coordinate rotation as a 2D affine map in rows 0, 1 and 3. In cube-reflection mode it
 * instead replaces the matrix from the camera. The mode is read only inside update, so after
 * setMode the matrix follows the new mode only from the next update that rebuilds it.
 */
#include "motion/TexturePlacement.h"

#include <cmath>

#include "motion/Camera.h"

namespace {

constexpr float kPi = 3.1415927f;  // the single-precision value

}  // namespace

TexturePlacement::TexturePlacement(float mipmapBias) : bias(mipmapBias) {
    for (int32_t& c : valueCurves) {
        c = -1;
    }
    textureMatrix.setIdentity();
    // Neutral values give the identity: u = -0.5 + 0.5 = 0 and v = -0.5 + 0.5 - 1 = -1, then tu =
    // 0 - 0.5 + 0.5 = 0 and tv = -1 + 1 - 0.5 + 0.5 = 0.
    setValues(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
}

void TexturePlacement::setValues(float frameTranslateU, float frameTranslateV, float frameRotate, float repeatU,
                                 float repeatV, float offsetU, float offsetV, float uvRotate) {
    values[kFrameTranslateU] = frameTranslateU;
    values[kFrameTranslateV] = frameTranslateV;
    values[kFrameRotate] = frameRotate;
    values[kRepeatU] = repeatU;
    values[kRepeatV] = repeatV;
    values[kOffsetU] = offsetU;
    values[kOffsetV] = offsetV;
    values[kUvRotate] = uvRotate;
    // The stored time is passed back unchanged. With no camera, a placement in cube mode keeps its
    // matrix.
    update({}, nullptr, updateTime, true);
}

void TexturePlacement::bindCurve(int channel, int curveIndex, AnimCurveTable curves) {
    if (!AnimCurve::bindable(curves, curveIndex, "a texture placement", &animated)) return;
    if (channel >= kChannelFrameTranslateU && channel <= kChannelCoordinateRotate) {
        valueCurves[channel - kChannelFrameTranslateU] = curveIndex;
    }
}

void TexturePlacement::update(AnimCurveTable curves, const Camera* camera, float time, bool force) {
    updateTime = time;
    // Cube mode returns before the curves are applied, so bound curves do not reach the matrix in
    // this mode.
    if (mappingMode == kCubeReflection) {
        if (camera) {
            buildCubeMatrix(*camera);
        }
        return;
    }
    if (!animated && !force) {
        return;
    }
    for (int i = 0; i < kValueCount; ++i) {
        AnimCurve::applyTo(curves, valueCurves[i], time, values[i]);
    }
    buildMatrix();
}

void TexturePlacement::buildMatrix() {
    // Rotate the frame about the texture's centre (0.5, 0.5), move it, repeat
    // it, offset it, then rotate the coordinates about the centre.
    float a11 = 1.0f, a12 = 0.0f, a21 = 0.0f, a22 = 1.0f;
    float tu = -0.5f, tv = -0.5f;
    const float theta = values[kFrameRotate] * -kDegreesToRadians;
    if (theta != 0.0f) {
        const float c = std::cos(theta), s = std::sin(theta);
        a11 = c, a12 = s, a21 = -s, a22 = c;
        // (tu, tv) is -(0.5, 0.5) rotated; once 0.5 is added back, the centre (0.5, 0.5) maps to
        // itself.
        tu = -0.5f * c + 0.5f * s;
        tv = -0.5f * s - 0.5f * c;
    }
    float u = tu + 0.5f - values[kFrameTranslateU];
    // The v terms carry the opposite signs to the u terms because stored v is flipped. The -1 here
    // cancels the +1 in the offset step.
    float v = tv + 0.5f + values[kFrameTranslateV] - 1.0f;
    const float repeatU = values[kRepeatU];
    const float repeatV = values[kRepeatV];
    // Repeat scales about u = 0 together with the translation, so repeat 2 sends u 0.5 to 1.0. A
    // factor of exactly 1 is skipped.
    if (repeatU != 1.0f) {
        a11 *= repeatU, a21 *= repeatU, u *= repeatU;
    }
    if (repeatV != 1.0f) {
        a12 *= repeatV, a22 *= repeatV, v *= repeatV;
    }
    tu = u + values[kOffsetU] - 0.5f;
    tv = v - values[kOffsetV] + 1.0f - 0.5f;
    const float phi = values[kUvRotate] * -kDegreesToRadians;
    if (phi != 0.0f) {
        const float c = std::cos(phi), s = std::sin(phi);
        // This multiplies the 2x2 part by the rotation on the right and rotates the translation
        // with it. The -0.5 before and the +0.5 after make the turn about the centre.
        const float b11 = a11 * c - a12 * s, b12 = a11 * s + a12 * c;
        const float b21 = a21 * c - a22 * s, b22 = a22 * c + a21 * s;
        const float su = tu * c - tv * s, sv = tv * c + tu * s;
        a11 = b11, a12 = b12, a21 = b21, a22 = b22, tu = su, tv = sv;
    }
    tu += 0.5f;
    tv += 0.5f;

    textureMatrix.setIdentity();
    textureMatrix.m[0] = a11;
    textureMatrix.m[1] = a12;
    textureMatrix.m[3] = a21;
    textureMatrix.m[4] = a22;
    textureMatrix.m[9] = tu;
    textureMatrix.m[10] = tv;
}

void TexturePlacement::buildCubeMatrix(const Camera& camera) {
    // The inverse of (view x half turn about x) takes view-space reflection
    // vectors back to world directions; negating x and y then matches the
    // axes the cube faces were made with.
    Matrix4x3 m = camera.view();
    m.rotateEuler(kPi, 0.0f, 0.0f);
    m.invert();
    m.scaleColumns(-1.0f, -1.0f, 1.0f);
    // Reflection vectors are directions, so only the rotation part is kept.
    m.setTranslation({0.0f, 0.0f, 0.0f});
    textureMatrix = m;
}
