// Camera: turns a place and orientation in the world into a view matrix
// (world to view space: x right, y down, z forwards) and carries the lens
// values the projection and fog need: focal length (for a 36-unit film width,
// from which the vertical open angle follows), near and far planes, and an
// optional background colour.
//
// A camera from an object file hangs under a node of its object (parentNode
// >= 0) and looks along that node's -z with y up, in object-file coordinates;
// its lens values may be driven by curves. The World's free camera owns a node
// of its own (parentNode -1) whose translation and rotation the fly operations
// move and turn; at rotation (0, 0, 0) it looks along world +z. Owned by its
// object or by the World. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "motion/AnimCurve.h"
#include "motion/Matrix4x3.h"
#include "motion/TransformNode.h"

class Camera {
public:
    static constexpr int kMaxNameLength = 255;

    // parentNode -1 makes the camera's own node (always recomposed) and a
    // valid view at once. The name is cut at 255 characters.
    Camera(const char* name, int parentNode, float nearPlane, float farPlane);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    void setFocalLength(float f) { focalLength = f; }
    // Focal length 18 tan((180 - a)/2 degrees), that is 18 / tan(a/2).
    void setOpenAngle(float degrees);
    // The vertical angle of view in degrees, 2 atan(18 / focal length); 180
    // for a focal length of 0.
    float openAngle() const;
    void setNearPlane(float d) { nearPlane = d; }
    void setFarPlane(float d) { farPlane = d; }
    // Components in 0..1 become bytes of 0x00RRGGBB (x 255, truncated; values
    // outside 0..1 are held to it).
    void setBackgroundColour(float r, float g, float b);

    // Channels 30 (focal length), 31 (near), 32 (far) by the owner rule of
    // motion/AnimCurve.h.
    void bindCurve(int channel, int curveIndex, AnimCurveTable curves);
    // Takes the bound curves' values (when animated) and forms the view:
    // from the own node, or from nodes[parentNode] when the node table is
    // given; otherwise the view stays as it was.
    void update(AnimCurveTable curves, TransformNodeTable nodes, float time);

    // Fly operations; they act only on a camera with its own node. move goes
    // (dx right, dy down, dz forwards) in the camera's own axes; rotate adds
    // degrees to the node's rotation. Both take effect at the next update.
    void move(float dx, float dy, float dz);
    void rotate(float drx, float dry, float drz);
    // Puts a camera with its own node at position (world space), turned by
    // rotation (degrees, as rotate counts them); takes effect at the next update.
    void place(const Vector3& position, const Vector3& rotation);
    // The world direction of the view axis v (x right, y down, z forwards)
    // for an own-node camera turned by rotation (degrees).
    static Vector3 directionOf(const Vector3& rotation, const Vector3& v);

    // The camera's place in the world: the translation of the view's inverse.
    Vector3 position() const { return viewMatrix.positionOfInverse(); }
    const Matrix4x3& view() const { return viewMatrix; }
    const char* name() const { return cameraName; }
    int parentNodeIndex() const { return parentNode; }
    const TransformNode* ownNode() const { return node.get(); }
    bool isAnimated() const { return animated; }
    float time() const { return updateTime; }
    float focalLengthValue() const { return focalLength; }
    float nearPlaneValue() const { return nearPlane; }
    float farPlaneValue() const { return farPlane; }
    bool hasBackgroundColour() const { return hasBackground; }
    uint32_t backgroundColour() const { return background; }  // 0x00RRGGBB

private:
    char cameraName[kMaxNameLength + 1];
    float updateTime = 0.0f;
    bool animated = false;
    bool hasBackground = false;
    uint32_t background = 0;
    int32_t parentNode;
    std::unique_ptr<TransformNode> node;  // only when parentNode is -1
    Matrix4x3 viewMatrix;
    float focalLength = 0.0f;
    float nearPlane;
    float farPlane;
    int32_t focalCurve = -1;
    int32_t nearCurve = -1;
    int32_t farCurve = -1;
};
