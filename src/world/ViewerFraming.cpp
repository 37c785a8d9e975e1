#include "world/ViewerFraming.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "motion/Camera.h"
#include "scene/FramePasses.h"
#include "scene/SceneObject.h"

namespace {

constexpr ColourRgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kAmbient = ViewerFraming::kAmbientLevel;

// Whether any light of object lights it: an illuminating or an ambient light.
bool hasLighting(const SceneObject& object) {
    for (const auto& light : object.lights()) {
        if (light && (light->illuminates() || light->type() == Light::kAmbient)) return true;
    }
    return false;
}

// The last key time (animation frames) of the object's animated curves; 0 without any.
float lastKeyTime(const SceneObject& object) {
    float last = 0.0f;
    for (const AnimCurve& curve : object.curves()) {
        if (curve.isAnimated()) last = std::max(last, curve.lastTime());
    }
    return last;
}

}  // namespace

ViewerFraming::ViewerFraming()
    : lampNode("viewerlamp", TransformNode::kTransform, -1),
      headLight("viewerlight", 0, false, Light::kPoint, kWhite, 1.0f, Light::kNoDecay, 0.0f, 0.0f, -1, false),
      ambientLight("viewerambient", -1, false, Light::kAmbient, {kAmbient, kAmbient, kAmbient, 1.0f}, 1.0f,
                   Light::kNoDecay, 0.0f, 0.0f, -1, false) {
    lampNode.markAnimated();
}

void ViewerFraming::begin(SceneObject* object, Camera& camera, const View& view) {
    begun = true;
    nearSetting = view.nearPlane;
    farSetting = view.farPlane;
    framing = camera.ownNode() && !(object && object->cameraAt(0));
    lighting = !(object && hasLighting(*object));
    if (!framing) return;

    if (object && view.animSpeed > 0.0f) loopMs = lastKeyTime(*object) / view.animSpeed * 1000.0f;

    // The box of the object at the start of its animation.
    BoundingBox box;
    if (object) {
        object->update(camera, 0.0f);
        box = object->worldBounds();
    }
    const Vector3 lo = box.minimum();
    const Vector3 hi = box.maximum();
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) {
        box.setMinimum(-1.0f, -1.0f, -1.0f);  // nothing drawable: a unit box at the origin
        box.setMaximum(1.0f, 1.0f, 1.0f);
    }
    target = box.centre();
    radius = std::max(box.diagonal() * 0.5f, 1e-4f);

    // The half-angle tangents of the scene rectangle (the projection widens
    // the vertical open angle by the screen's aspect and the rectangle's share).
    const float tanHalf = std::tan(camera.openAngle() * kHalfDegreesToRadians);
    const float* r = view.viewport;
    const float width = r ? r[2] - r[0] : 1.0f;
    const float height = r ? r[3] - r[1] : 1.0f;
    const float tanY = std::max(height, 1e-3f) * tanHalf;
    const float tanX = std::max(width, 1e-3f) * view.screenAspect * tanHalf;
    framedRange = range = fitDistance(box, tanX, tanY);
    steer(camera, 0.0f, 0.0f, 0, 0.0f);
}

float ViewerFraming::fitDistance(const BoundingBox& box, float tanX, float tanY) const {
    const Vector3 rotation{pitch, yaw, 0.0f};
    const Vector3 right = Camera::directionOf(rotation, {1.0f, 0.0f, 0.0f});
    const Vector3 down = Camera::directionOf(rotation, {0.0f, 1.0f, 0.0f});
    const Vector3 forward = Camera::directionOf(rotation, {0.0f, 0.0f, 1.0f});
    const Vector3 lo = box.minimum();
    const Vector3 hi = box.maximum();
    // A corner at (x, y, z) from the centre in view axes is in view from d
    // when |x| <= (d + z) tanX kFill, likewise y.
    float d = radius;
    for (int i = 0; i < BoundingBox::kCornerCount; ++i) {
        const Vector3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        const Vector3 c = corner - target;
        const float z = c.dot(forward);
        d = std::max(d, std::fabs(c.dot(right)) / (tanX * kFill) - z);
        d = std::max(d, std::fabs(c.dot(down)) / (tanY * kFill) - z);
    }
    return d;
}

void ViewerFraming::steer(Camera& camera, float yawDegrees, float pitchDegrees, int wheelNotches, float time) {
    if (!framing) return;
    yaw = std::remainder(yaw + yawDegrees, 360.0f);
    pitch = std::clamp(pitch + pitchDegrees, -kMaxPitch, kMaxPitch);
    if (wheelNotches != 0) {
        range = std::clamp(range * std::pow(kZoomStep, static_cast<float>(wheelNotches)), framedRange * kMinZoom,
                           framedRange * kMaxZoom);
    }
    place(camera);
    camera.update({}, {}, time);
}

void ViewerFraming::place(Camera& camera) {
    const Vector3 rotation{pitch, yaw, 0.0f};
    const Vector3 forward = Camera::directionOf(rotation, {0.0f, 0.0f, 1.0f});
    camera.place(target - forward * range, rotation);
    // Planes that keep the whole box: near in front of it (or a sliver of the
    // distance once inside), far well behind it.
    const float gap = range - radius;
    camera.setNearPlane(std::min(nearSetting, std::max(gap * 0.5f, range * 1e-3f)));
    camera.setFarPlane(std::max(farSetting, (range + radius) * 4.0f));
}

void ViewerFraming::addLights(FramePasses& passes, const Camera& camera, SceneStatistics& stats) {
    if (!lighting) return;
    // The head light hangs under a node that follows a free camera; under a
    // stored camera it stays at the eye, where an unplaced light shines from.
    if (const TransformNode* own = camera.ownNode()) {
        lampNode.setTranslation(own->translationValue());
        lampNode.setRotation(own->rotationValue());
        lampNode.update({}, {}, camera.time(), true);
        lampNode.prepareForView(camera.view());
        headLight.update({}, std::span<const TransformNode>(&lampNode, 1), camera.time(), false);
    }
    passes.addLight(headLight, stats);
    passes.addLight(ambientLight, stats);
}

float ViewerFraming::loopTime(float sceneTimeMs) const {
    if (!framing || !(loopMs > 0.0f) || sceneTimeMs < 0.0f) return sceneTimeMs;
    return std::fmod(sceneTimeMs, loopMs);
}
