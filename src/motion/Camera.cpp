/*
 * Turns a camera's place into a view matrix and keeps its lens values. A camera with its own node
 * (parentNode -1) is moved by move, rotate and place, which change that node's rotation and
 * translation; update then recomposes the node and inverts its world matrix. A camera under an
 * object node instead inverts that node's world matrix and turns it a half turn about y. Curves
 * bound through bindCurve drive focal length and the near and far planes while the camera is
 * animated. The view changes only inside update, so fly operations show after the next call.
 */
#include "motion/Camera.h"

#include <cmath>
#include <cstring>

namespace {

// A colour component in 0..1 as a byte: x 255, truncated. NaN and values
// outside 0..1 are held to 0..255 before the conversion.
uint32_t colourByte(float v) {
    const float scaled = v * 255.0f;
    // Written as a negated test so that NaN, which fails every comparison, falls to 0 along with
    // negatives. Example: 0.5 scales to 127.5, truncated to 127.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

}  // namespace

Camera::Camera(const char* name, int parentNode, float nearPlane, float farPlane)
    : parentNode(parentNode), nearPlane(nearPlane), farPlane(farPlane) {
    std::strncpy(cameraName, name ? name : "", kMaxNameLength);
    cameraName[kMaxNameLength] = '\0';
    viewMatrix.setIdentity();
    if (parentNode == -1) {
        node = std::make_unique<TransformNode>(cameraName, TransformNode::kTransform, -1);
        node->markAnimated();
        // The empty tables leave the lens values as given, while the own node still yields a first
        // view matrix.
        update({}, {}, 0.0f);
    }
}

Camera::~Camera() = default;

void Camera::setOpenAngle(float degrees) {
    focalLength = 18.0f * std::tan((180.0f - degrees) * kHalfDegreesToRadians);
}

float Camera::openAngle() const {
    // The atan of f/18 is doubled and turned into degrees. Example: focal length 18 gives 180 - 90
    // = 90, and setOpenAngle(90) gives 18 back.
    return 180.0f - std::atan(focalLength * 0.055555556f) * 114.59155f;
}

void Camera::setBackgroundColour(float r, float g, float b) {
    hasBackground = true;
    background = (colourByte(r) << 16) | (colourByte(g) << 8) | colourByte(b);
}

void Camera::bindCurve(int channel, int curveIndex, AnimCurveTable curves) {
    // A refused index leaves every channel unbound, and an accepted curve on an unknown channel
    // still marks the camera animated.
    if (!AnimCurve::bindable(curves, curveIndex, cameraName, &animated)) return;
    switch (channel) {
    case kChannelFocalLength:
        focalCurve = curveIndex;
        break;
    case kChannelNearPlane:
        nearCurve = curveIndex;
        break;
    case kChannelFarPlane:
        farCurve = curveIndex;
        break;
    default:
        break;
    }
}

void Camera::update(AnimCurveTable curves, TransformNodeTable nodes, float time) {
    updateTime = time;
    if (animated) {
        AnimCurve::applyTo(curves, focalCurve, time, focalLength);
        AnimCurve::applyTo(curves, nearCurve, time, nearPlane);
        AnimCurve::applyTo(curves, farCurve, time, farPlane);
    }
    if (node) {
        node->update(curves, nodes, 0.0f, false);
        viewMatrix = node->world();
        viewMatrix.invert();
    } else if (parentNode >= 0 && size_t(parentNode) < nodes.size()) {
        // The inverse of the node's world matrix, then a half turn about the
        // view's y axis: the node's -z becomes the view's forward axis.
        viewMatrix = nodes[size_t(parentNode)].world();
        viewMatrix.invert();
        viewMatrix.scaleColumns(-1.0f, 1.0f, -1.0f);
    }
}

void Camera::move(float dx, float dy, float dz) {
    if (!node) {
        return;
    }
    // The node composition negates x and y of a translation.
    const Vector3 v = directionOf(node->rotationValue(), {dx, dy, dz});
    node->setTranslation(node->translationValue() + Vector3(-v.x, -v.y, v.z));
}

void Camera::place(const Vector3& position, const Vector3& rotation) {
    if (!node) {
        return;
    }
    node->setRotation(rotation);
    node->setTranslation({-position.x, -position.y, position.z});
}

Vector3 Camera::directionOf(const Vector3& r, const Vector3& v) {
    // The rotation the node's local matrix applies.
    Matrix4x3 turn = Matrix4x3::identity();
    turn.rotateEuler(-r.x * kDegreesToRadians, r.y * kDegreesToRadians, r.z * kDegreesToRadians);
    return turn.rotateVector(v);
}

void Camera::rotate(float drx, float dry, float drz) {
    if (!node) {
        return;
    }
    node->setRotation(node->rotationValue() + Vector3(drx, dry, drz));
}
