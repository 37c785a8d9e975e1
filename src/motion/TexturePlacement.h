// TexturePlacement: how a texture is laid on a surface. It holds the mapping
// mode and the mipmap level-of-detail bias, and turns the frame translation
// and rotation, repeat, offset and coordinate rotation values (possibly driven
// by curves) into a texture matrix; for a cube map it derives the matrix from
// the camera instead.
//
// Texture coordinates are stored with v flipped (v = 1 - v of the object
// file); the matrix acts on the stored coordinates: (u, v) becomes
// (u m0 + v m3 + m9, u m1 + v m4 + m10).
//
// One per texture, owned with it. The object update updates the placements of
// its textures every frame with the frame's camera; the render context loads
// the matrix and sets the coordinate generation by the mode. Main thread only.
#pragma once

#include <cstdint>

#include "motion/AnimCurve.h"
#include "motion/Matrix4x3.h"

class Camera;

class TexturePlacement {
public:
    enum Mode : int32_t {
        kTextureCoordinates = 0,  // stored coordinates through the placement matrix
        kSphereMap = 1,           // sphere-map generation, identity matrix
        kCubeReflection = 2,      // reflection vectors through the camera matrix
    };

    static constexpr float kDefaultMipmapBias = -0.8f;

    // Mode 0, the given level-of-detail bias (else the default), neutral
    // values; ends with one forced update (the identity matrix).
    TexturePlacement() : TexturePlacement(kDefaultMipmapBias) {}
    explicit TexturePlacement(float mipmapBias);

    // The eight values in file order (rotations in degrees), then a forced update.
    void setValues(float frameTranslateU, float frameTranslateV, float frameRotate, float repeatU, float repeatV,
                   float offsetU, float offsetV, float uvRotate);
    void setMode(int mode) { mappingMode = mode; }

    // Channels 10 to 17 by the owner rule of motion/AnimCurve.h.
    void bindCurve(int channel, int curveIndex, AnimCurveTable curves);
    // Mode 2: with a camera, the matrix becomes the view-to-world rotation the
    // cube lookup needs (every call, animated or not); without one nothing
    // changes. Other modes: when animated or forced, the bound channels take
    // their curves' values and the matrix is built.
    void update(AnimCurveTable curves, const Camera* camera, float time, bool force);

    const Matrix4x3& matrix() const { return textureMatrix; }
    int mode() const { return mappingMode; }
    float lodBias() const { return bias; }
    bool isAnimated() const { return animated; }
    float time() const { return updateTime; }

private:
    static constexpr int kValueCount = kChannelCoordinateRotate - kChannelFrameTranslateU + 1;
    enum Value : int {
        kFrameTranslateU,
        kFrameTranslateV,
        kFrameRotate,
        kRepeatU,
        kRepeatV,
        kOffsetU,
        kOffsetV,
        kUvRotate,
    };

    void buildMatrix();
    void buildCubeMatrix(const Camera& camera);

    int32_t mappingMode = kTextureCoordinates;
    float bias;
    bool animated = false;
    float updateTime = 0.0f;
    float values[kValueCount];       // by channel - 10
    int32_t valueCurves[kValueCount];  // by channel - 10; -1 none
    Matrix4x3 textureMatrix;
};
