/*
 * Keeps a node's local matrix, composed from translation, rotation and scale, and its world
 * matrix, which is the local matrix times the parent's world matrix. Plain transforms compose with
 * pivots and joints with an orientation. update writes bound curve values in and recomposes when
 * animated or forced, but it forms the world matrix on every call from the parent's current one,
 * so parents must be updated before their children. applyConstraints then overrides parts of the
 * world matrix from target nodes. prepareForView forms the model-view matrix, going through the
 * inverse bind pose for joints, which makeBindPose fills.
 */
#include "motion/TransformNode.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/ErrorLog.h"

namespace {

// Divides each column of the 3x3 part by its length; a zero column stays zero.
void normaliseColumns(Matrix4x3& w, const Vector3& lengths) {
    const float l[3] = {lengths.x, lengths.y, lengths.z};
    for (int col = 0; col < 3; ++col) {
        // A zero length is skipped rather than divided by, so a degenerate column stays zero
        // instead of becoming inf or NaN.
        if (l[col] != 0.0f) {
            const float inv = 1.0f / l[col];
            w.m[col] *= inv;
            w.m[col + 3] *= inv;
            w.m[col + 6] *= inv;
        }
    }
}

}  // namespace

TransformNode::TransformNode(const char* name, int kind, int parent, const Vector3& translation,
                             const Vector3& scale, const Vector3& rotation, const Vector3& orientation,
                             float visibility)
    : nodeKind(kind),
      parent(parent),
      visibility(visibility),
      translation(translation),
      scale(scale),
      rotation(rotation),
      orientation(orientation) {
    std::strncpy(nodeName, name ? name : "", kMaxNameLength);
    nodeName[kMaxNameLength] = '\0';
    bindMatrix.setIdentity();
    localMatrix.setIdentity();
    worldMatrix.setIdentity();
    skinMatrix.setIdentity();
    modelViewMatrix.setIdentity();
    // With an empty node table nodeAt finds no parent, so the world matrix starts as the local
    // matrix.
    update({}, {}, 0.0f, true);
}

void TransformNode::setRotatePivot(const Vector3& pivot) {
    rotatePivot = pivot;
    // A pivot change recomposes at once and resets the world matrix to the local one, dropping the
    // parent product until the next update.
    localMatrix = compose();
    worldMatrix = localMatrix;
}

void TransformNode::setScalePivot(const Vector3& pivot) {
    scalePivot = pivot;
    localMatrix = compose();
    worldMatrix = localMatrix;
}

void TransformNode::allocateConstraints(int capacity) {
    // The counts are zeroed before allocating, so a failed allocation leaves a node that refuses
    // every constraint.
    constraints.reset();
    constraintsAdded = 0;
    constraintSlots = 0;
    if (capacity > 0) {
        constraints.reset(new (std::nothrow) Constraint[size_t(capacity)]);
        if (constraints) {
            constraintSlots = capacity;
        } else {
            logError(g_errorLog, "Out of memory for %d constraints of node %s", capacity, nodeName);
        }
    }
}

bool TransformNode::addConstraint(int type, int target) {
    // The capacity is fixed by allocateConstraints; with zero slots every add is refused.
    if (constraintsAdded >= constraintSlots) {
        logError(g_errorLog, "Constraint refused: node %s holds %d constraints", nodeName, constraintSlots);
        return false;
    }
    constraints[constraintsAdded++] = Constraint{type, target};
    return true;
}

void TransformNode::bindCurve(int channel, int curveIndex, AnimCurveTable curves) {
    if (!AnimCurve::bindable(curves, curveIndex, nodeName, &animated)) return;
    if (channel >= kChannelTranslateX && channel <= kChannelTranslateZ) {
        translationCurves[channel - kChannelTranslateX] = curveIndex;
    } else if (channel >= kChannelRotateX && channel <= kChannelRotateZ) {
        rotationCurves[channel - kChannelRotateX] = curveIndex;
    } else if (channel >= kChannelScaleX && channel <= kChannelScaleZ) {
        scaleCurves[channel - kChannelScaleX] = curveIndex;
    } else if (channel == kChannelVisibility) {
        visibilityCurve = curveIndex;
    }
}

Matrix4x3 TransformNode::compose() const {
    constexpr float k = kDegreesToRadians;
    const Vector3& t = translation;
    const Vector3& s = scale;
    const Vector3& r = rotation;
    Matrix4x3 m = Matrix4x3::identity();
    // With zero pivots this reduces to scale, rotate, then translate by (-t.x, -t.y, t.z);
    // negating x and y is the half turn from object-file space to world space. scaleColumns also
    // scales the scale pivot's translation.
    if (nodeKind == kTransform) {
        const Vector3& rp = rotatePivot;
        const Vector3& sp = scalePivot;
        m.setTranslation({sp.x, sp.y, -sp.z});
        m.scaleColumns(s.x, s.y, s.z);
        m.translate(rp.x - sp.x, rp.y - sp.y, sp.z - rp.z);
        m.rotateEuler(-r.x * k, r.y * k, r.z * k);
        m.translate(-(t.x + rp.x), -(t.y + rp.y), t.z + rp.z);
    } else if (nodeKind == kJoint) {
        const Vector3& o = orientation;
        m.scaleColumns(s.x, s.y, s.z);
        m.rotateEuler(-r.x * k, r.y * k, r.z * k);
        // The orientation comes after the animated rotation, giving local x Rr x Ro. Any other
        // kind keeps the identity.
        m.rotateEuler(-o.x * k, o.y * k, o.z * k);
        m.translate(-t.x, -t.y, t.z);
    }
    return m;
}

const TransformNode* TransformNode::nodeAt(TransformNodeTable nodes, int index) const {
    return index >= 0 && size_t(index) < nodes.size() ? &nodes[size_t(index)] : nullptr;
}

void TransformNode::update(AnimCurveTable curves, TransformNodeTable nodes, float time, bool force) {
    updateTime = time;
    if (animated || force) {
        AnimCurve::applyTo(curves, translationCurves[0], time, translation.x);
        AnimCurve::applyTo(curves, translationCurves[1], time, translation.y);
        AnimCurve::applyTo(curves, translationCurves[2], time, translation.z);
        AnimCurve::applyTo(curves, rotationCurves[0], time, rotation.x);
        AnimCurve::applyTo(curves, rotationCurves[1], time, rotation.y);
        AnimCurve::applyTo(curves, rotationCurves[2], time, rotation.z);
        AnimCurve::applyTo(curves, scaleCurves[0], time, scale.x);
        AnimCurve::applyTo(curves, scaleCurves[1], time, scale.y);
        AnimCurve::applyTo(curves, scaleCurves[2], time, scale.z);
        AnimCurve::applyTo(curves, visibilityCurve, time, visibility);
        localMatrix = compose();
    }
    // A root starts every frame from its local matrix, so constraints applied
    // last frame do not compound.
    const TransformNode* parentNode = nodeAt(nodes, parent);
    if (parentNode) {
        worldMatrix.setProduct(localMatrix, parentNode->worldMatrix);
    } else {
        worldMatrix = localMatrix;
    }
}

void TransformNode::applyConstraints(TransformNodeTable nodes) {
    if (constraintsAdded == 0) {
        return;
    }
    // The code works on a copy that is written back at the end. Each constraint sees the results
    // of the earlier ones, while a node that targets itself reads its unconstrained world matrix.
    Matrix4x3 w = worldMatrix;
    for (int i = 0; i < constraintsAdded; ++i) {
        const TransformNode* target = nodeAt(nodes, constraints[i].target);
        if (!target) {
            continue;
        }
        const Matrix4x3& tw = target->worldMatrix;
        switch (constraints[i].type) {
        case kPoint:
            w.setTranslation(tw.translation());
            break;
        case kOrient: {
            // Orient keeps this node's position. The target's rotation has its column lengths
            // divided out, then row k is multiplied by this node's k-th column length.
            const Vector3 kept = w.translation();
            const Vector3 s = w.columnLengths();
            Matrix4x3 r = tw;
            r.setTranslation({0, 0, 0});
            normaliseColumns(r, tw.columnLengths());
            // diag(sx, sy, sz) x R scales the rows of R.
            const float rowScale[3] = {s.x, s.y, s.z};
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) {
                    w.m[row * 3 + col] = rowScale[row] * r.m[row * 3 + col];
                }
            }
            w.setTranslation(kept);
            break;
        }
        case kScale: {
            // Normalising first makes the target's lengths replace this node's: an own column of
            // length 3 and a target column of length 2 end at length 2.
            normaliseColumns(w, w.columnLengths());
            const Vector3 s = tw.columnLengths();
            w.scaleColumns(s.x, s.y, s.z);
            break;
        }
        case kAim: {
            const Vector3 kept = w.translation();
            const Vector3 s = w.columnLengths();
            const Vector3 d = kept - tw.translation();
            // d points from the target to this node, and 1.5707964 is pi/2. For example, d = (0,
            // 0, 1) gives pitch 0 and yaw 0, while d = (1, 0, 0) gives yaw pi/2.
            const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
            const float yaw = 1.5707964f - std::atan2(d.z, d.x);
            // The previous rotation is discarded; only the position and the column lengths
            // survive.
            w.setIdentity();
            w.scaleColumns(s.x, s.y, s.z);
            w.rotateEuler(pitch, yaw, 0.0f);
            w.translate(kept);
            break;
        }
        default:
            break;
        }
    }
    worldMatrix = w;
}

void TransformNode::prepareForView(const Matrix4x3& cameraView) {
    if (nodeKind == kJoint) {
        // The inverse bind matrix comes first, so a joint whose world matrix equals its composed
        // bind pose gets an identity skin matrix.
        skinMatrix.setProduct(bindMatrix, worldMatrix);
        modelViewMatrix.setProduct(skinMatrix, cameraView);
    } else {
        modelViewMatrix.setProduct(worldMatrix, cameraView);
    }
}

void TransformNode::makeBindPose(std::span<TransformNode> nodes, std::span<const int> order) {
    // order must list parents before children. Each joint's bind matrix is multiplied by its
    // parent's, which must already be composed and not yet inverted. Out-of-range indices and
    // non-joints are skipped.
    for (int index : order) {
        if (index < 0 || size_t(index) >= nodes.size()) {
            continue;
        }
        TransformNode& node = nodes[size_t(index)];
        if (node.nodeKind != kJoint) {
            continue;
        }
        node.bindMatrix = node.compose();
        if (const TransformNode* p = node.nodeAt(nodes, node.parent)) {
            node.bindMatrix.multiply(p->bindMatrix);
        }
    }
    // Inversion waits for a second pass so that no child composes with an inverted parent.
    for (TransformNode& node : nodes) {
        if (node.nodeKind == kJoint) {
            node.bindMatrix.invert();
        }
    }
}
