// ViewerFraming: what the object viewer adds to an object that was not made
// to be looked at on its own. An object without a camera is framed: the free
// camera is put where the object's world box (posed at animation time 0)
// fills the scene rectangle up to kFill of its width or height, looking at
// the box's centre from above and to one side; from then on it orbits that
// centre (steer: degrees of yaw and pitch, pitch held to +-kMaxPitch) and
// the mouse wheel moves it closer or further (kZoomStep per notch). Its near
// and far planes follow the distance, so small and large models both show.
// An object without an illuminating or ambient light is lit: a white point
// light at the camera (it casts no shadow) and a grey ambient term. While
// framing, the object's animation loops over its keys.
//
// Objects with a camera and lights are left exactly as they are. The World
// owns one in object viewer mode; begin runs once, on the first frame; the
// per-frame calls allocate nothing. Main thread only.
#pragma once

#include "motion/BoundingBox.h"
#include "motion/Light.h"
#include "motion/TransformNode.h"
#include "motion/Vector3.h"

class Camera;
class FramePasses;
class SceneObject;
struct SceneStatistics;

class ViewerFraming {
public:
    static constexpr float kFill = 0.85f;         // share of the limiting side the box takes
    static constexpr float kStartYaw = 35.0f;     // degrees, around the vertical
    static constexpr float kStartPitch = 20.0f;   // degrees, looking down
    static constexpr float kMaxPitch = 89.0f;
    static constexpr float kZoomStep = 0.9f;      // distance factor per wheel notch towards the object
    static constexpr float kMinZoom = 0.02f;      // distance range, as factors of the framed distance
    static constexpr float kMaxZoom = 50.0f;
    static constexpr float kAmbientLevel = 0.25f;

    // What begin needs of the view and settings.
    struct View {
        const float* viewport;  // the scene rectangle: left, top, right, bottom (screen fractions)
        float screenAspect;     // width / height in pixels
        float nearPlane;        // the settings' planes; framing only ever widens them
        float farPlane;
        float animSpeed;        // animation frames per second
    };

    ViewerFraming();

    // Looks at object (null: nothing to frame) and, when it has no camera,
    // poses it at time 0 and places camera (an own-node camera) to frame it.
    void begin(SceneObject* object, Camera& camera, const View& view);
    bool hasBegun() const { return begun; }
    bool isFraming() const { return framing; }
    bool isLighting() const { return lighting; }

    // Orbits and zooms the framing camera and updates it (time for its update).
    void steer(Camera& camera, float yawDegrees, float pitchDegrees, int wheelNotches, float time);
    // After the frame's collectLights, when lighting: the light at camera
    // (the frame's camera) and the ambient term.
    void addLights(FramePasses& passes, const Camera& camera, SceneStatistics& stats);
    // The scene time to animate the object at: looped over its keys while
    // framing, sceneTimeMs otherwise.
    float loopTime(float sceneTimeMs) const;

    const Vector3& centre() const { return target; }
    float distance() const { return range; }
    float loopLengthMs() const { return loopMs; }

private:
    // The distance at which every corner of box, seen from yaw and pitch,
    // lies within the view's tangents shrunk by kFill.
    float fitDistance(const BoundingBox& box, float tanX, float tanY) const;
    void place(Camera& camera);

    bool begun = false;
    bool framing = false;
    bool lighting = false;
    Vector3 target;
    float radius = 1.0f;
    float range = 1.0f;
    float framedRange = 1.0f;
    float yaw = kStartYaw;
    float pitch = kStartPitch;
    float nearSetting = 0.1f;
    float farSetting = 1000.0f;
    float loopMs = 0.0f;  // 0: no loop
    TransformNode lampNode;  // follows the camera; the head light hangs under it
    Light headLight;
    Light ambientLight;
};
