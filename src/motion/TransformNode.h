// TransformNode: one node of a loaded object's hierarchy, a plain transform
// or a joint of a skeleton. It composes a local matrix from its translation,
// rotation and scale (object-file values, possibly driven by curves), a world
// matrix from its parent's, lets constraints overwrite the world matrix from
// other nodes, and forms the skin and model-view matrices for the frame's
// camera. Composing the local matrix is where object-file coordinates become
// world coordinates (x and y negated, see motion/Matrix4x3.h).
//
// Owned by its object in a table that refers to parents and constraint targets
// by index (-1 none); the loader rejects indices outside the table, and the
// operations here treat such an index as absent. A camera owns one node of its
// own. Each frame the object runs, in node order (parents first): update, then
// applyConstraints for every node, then prepareForView. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "motion/AnimCurve.h"
#include "motion/Matrix4x3.h"
#include "motion/Vector3.h"

class TransformNode;
// An object's node table, as nodes and cameras see it.
using TransformNodeTable = std::span<const TransformNode>;

class TransformNode {
public:
    static constexpr int kMaxNameLength = 255;

    enum Kind : int32_t { kTransform = 0, kJoint = 1 };  // any other kind composes nothing
    enum ConstraintType : int32_t {
        kPoint = 0,   // translation taken from the target
        kOrient = 1,  // rotation taken from the target; own scale and translation kept
        kScale = 2,   // own rotation kept, scaled by the target's scale
        kAim = 3,     // rotated by the direction to the target; own scale and translation kept
    };
    struct Constraint {
        int32_t type;
        int32_t target;  // node index
    };

    // Runs one forced update, so the local and world matrices hold the
    // composition of the given values at once. The name is cut at 255 characters.
    TransformNode(const char* name, int kind, int parent, const Vector3& translation = {0, 0, 0},
                  const Vector3& scale = {1, 1, 1}, const Vector3& rotation = {0, 0, 0},
                  const Vector3& orientation = {0, 0, 0}, float visibility = 1.0f);

    // Pivots of transform nodes, in object-file coordinates; the local matrix
    // is composed again at once.
    void setRotatePivot(const Vector3& pivot);
    void setScalePivot(const Vector3& pivot);

    // Allots constraint slots (once, before the first addConstraint).
    void allocateConstraints(int capacity);
    // Appends one constraint; false (logged) when every slot is taken.
    bool addConstraint(int type, int target);

    // Binds channels 0 to 9 by the owner rule (motion/AnimCurve.h).
    void bindCurve(int channel, int curveIndex, AnimCurveTable curves);
    // Forces the node to recompose on every update (a camera's own node).
    void markAnimated() { animated = true; }

    // When animated or forced: bound channels take their curves' values and
    // the local matrix is composed. A root, or a node updated without the node
    // table, then takes its local matrix as world matrix; any other node takes
    // local x the parent's current world matrix.
    void update(AnimCurveTable curves, TransformNodeTable nodes, float time, bool force);
    // Overwrites the world matrix by the constraints, in list order.
    void applyConstraints(TransformNodeTable nodes);
    // Joints: skin = bind x world; model-view = (skin for joints, world
    // otherwise) x the camera's view matrix.
    void prepareForView(const Matrix4x3& cameraView);

    // The bind pose of every joint, taken from the current values: composed,
    // chained to the parent's bind pose along order (parents before children),
    // then inverted. Transform nodes are left alone. Indices in order outside
    // the table are skipped.
    static void makeBindPose(std::span<TransformNode> nodes, std::span<const int> order);

    // Channel values, in object-file coordinates; the next composing update
    // builds the matrices from them.
    void setTranslation(const Vector3& t) { translation = t; }
    void setRotation(const Vector3& r) { rotation = r; }
    void setScale(const Vector3& s) { scale = s; }

    const char* name() const { return nodeName; }
    int kind() const { return nodeKind; }
    int parentIndex() const { return parent; }
    bool isAnimated() const { return animated; }
    float time() const { return updateTime; }
    float visibilityValue() const { return visibility; }
    const Vector3& translationValue() const { return translation; }
    const Vector3& rotationValue() const { return rotation; }
    const Vector3& scaleValue() const { return scale; }
    const Vector3& orientationValue() const { return orientation; }
    int constraintCount() const { return constraintsAdded; }
    const Constraint& constraint(int i) const { return constraints[i]; }
    Vector3 worldTranslation() const { return worldMatrix.translation(); }
    const Matrix4x3& bind() const { return bindMatrix; }
    const Matrix4x3& local() const { return localMatrix; }
    const Matrix4x3& world() const { return worldMatrix; }
    const Matrix4x3& skin() const { return skinMatrix; }
    const Matrix4x3& modelView() const { return modelViewMatrix; }

private:
    // The local matrix of the current values.
    Matrix4x3 compose() const;
    const TransformNode* nodeAt(TransformNodeTable nodes, int index) const;

    int32_t nodeKind;
    bool animated = false;
    float updateTime = 0.0f;
    int32_t constraintsAdded = 0;
    int32_t constraintSlots = 0;
    std::unique_ptr<Constraint[]> constraints;
    int32_t translationCurves[3] = {-1, -1, -1};
    int32_t scaleCurves[3] = {-1, -1, -1};
    int32_t rotationCurves[3] = {-1, -1, -1};
    int32_t visibilityCurve = -1;
    Vector3 rotatePivot;
    Vector3 scalePivot;
    char nodeName[kMaxNameLength + 1];
    int32_t parent;
    float visibility;
    Vector3 translation;
    Vector3 scale;
    Vector3 rotation;     // degrees
    Vector3 orientation;  // joint orientation, degrees
    Matrix4x3 bindMatrix;  // joints: inverse of the bind-pose world matrix
    Matrix4x3 localMatrix;
    Matrix4x3 worldMatrix;
    Matrix4x3 skinMatrix;
    Matrix4x3 modelViewMatrix;
};
