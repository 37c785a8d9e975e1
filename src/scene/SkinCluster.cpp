/*
 * Skins one mesh with at most two joints per vertex and keeps a culling box that follows the
 * skeleton. prepare checks the weight count, turns each weight into an influence with a joint
 * mask, copies rest positions and shading normals, and records the joints in first-use order, each
 * with the rest box of its vertices. Each pass, updateBounds clears the deformed flag and rebuilds
 * the bounds; deform then runs once, blending points with translation and normals without.
 */
#include "scene/SkinCluster.h"

#include <algorithm>
#include <unordered_map>

#include "core/ErrorLog.h"
#include "scene/Geometry.h"

namespace {

// Null for a negative or out-of-range index; callers then treat the joint as identity (blend
// returns v, updateBounds uses the origin and the identity matrix).
const TransformNode* jointAt(TransformNodeTable nodes, int32_t index) {
    return index >= 0 && size_t(index) < nodes.size() ? &nodes[size_t(index)] : nullptr;
}

}  // namespace

void SkinCluster::prepare(const Geometry& g) {
    ready = false;
    if (weights.size() != g.positions.size()) {
        logWarning(g_errorLog, "Skin cluster %s has %d weights for %d vertices; the mesh is drawn unskinned",
                   name.c_str(), int(weights.size()), g.vertexCount());
        return;
    }
    positionInfluences.resize(weights.size());
    for (size_t i = 0; i < weights.size(); ++i) {
        const Weight& w = weights[i];
        // Bit per present joint: jointA 5, jointB -1 gives 1 (kJointA); both -1 gives 0, which
        // blend turns into the zero vector.
        const uint8_t mode = uint8_t((w.jointA != -1 ? kJointA : 0) | (w.jointB != -1 ? kJointB : 0));
        positionInfluences[i] = {w.jointA, w.jointB, w.weightA, mode};
    }
    restPositions = g.positions;
    deformedPositions.assign(restPositions.size(), Vector3{});
    shadingInfluences.resize(g.shadingVertices.size());
    restNormals.resize(g.shadingVertices.size());
    for (size_t s = 0; s < g.shadingVertices.size(); ++s) {
        const ShadingVertex& v = g.shadingVertices[s];
        // A shading vertex inherits the influence of the position vertex it points at, so normals
        // follow the same joints as their positions.
        shadingInfluences[s] = positionInfluences[size_t(v.position)];
        restNormals[s] = v.normal;
    }
    deformedNormals.assign(restNormals.size(), Vector3{});

    // Joints in order of first use (A before B), each with the rest box of its vertices.
    std::unordered_map<int32_t, size_t> slot;
    jointList.clear();
    jointBoxes.clear();
    for (size_t i = 0; i < positionInfluences.size(); ++i) {
        for (int32_t joint : {positionInfluences[i].jointA, positionInfluences[i].jointB}) {
            if (joint == -1) continue;
            // try_emplace keeps the first slot, so a joint met again, even as B of the same
            // vertex, only grows its existing box.
            auto [at, added] = slot.try_emplace(joint, jointList.size());
            if (added) {
                jointList.push_back(joint);
                jointBoxes.emplace_back();
            }
            jointBoxes[at->second].extend(restPositions[i]);
        }
    }
    for (BoundingBox& box : jointBoxes) box.makeCorners();
    skinBounds = g.bounds;
    ready = true;
}

void SkinCluster::updateBounds(TransformNodeTable nodes) {
    deformed = false;
    // Unprepared or jointless clusters keep the bounds they had, which after prepare are the
    // geometry's own.
    if (!ready || jointList.empty()) return;
    // The joints lying farthest along -x, +x, -y, +y, -z, +z (first wins a tie).
    size_t extreme[6] = {0, 0, 0, 0, 0, 0};
    float best[6];
    for (size_t j = 0; j < jointList.size(); ++j) {
        const TransformNode* node = jointAt(nodes, jointList[j]);
        const Vector3 t = node ? node->worldTranslation() : Vector3{};
        const float along[6] = {-t.x, t.x, -t.y, t.y, -t.z, t.z};
        for (int k = 0; k < 6; ++k) {
            // j == 0 seeds best, which starts unset.
            if (j == 0 || along[k] > best[k]) {
                best[k] = along[k];
                extreme[k] = j;
            }
        }
    }
    skinBounds.reset();
    for (int k = 0; k < 6; ++k) {
        // One joint can be extreme on several axes; its box is added once.
        if (k > 0 && std::find(extreme, extreme + k, extreme[k]) != extreme + k) continue;  // same box again
        const TransformNode* node = jointAt(nodes, jointList[extreme[k]]);
        const Matrix4x3 skin = node ? node->skin() : Matrix4x3::identity();
        const BoundingBox& box = jointBoxes[extreme[k]];
        for (int c = 0; c < BoundingBox::kCornerCount; ++c) skinBounds.extend(skin.transformPoint(box.corner(c)));
    }
    skinBounds.makeCorners();
}

template <bool kPoint>
Vector3 SkinCluster::blend(const Influence& in, const Vector3& v, TransformNodeTable nodes) {
    auto place = [&](int32_t joint) {
        const TransformNode* node = jointAt(nodes, joint);
        if (!node) return v;
        return kPoint ? node->skin().transformPoint(v) : node->skin().rotateVector(v);
    };
    switch (in.mode) {
    case kJointA: return place(in.jointA) * in.weight;
    // B alone still takes 1 - weight, so with weight 0.25 the result is 0.75 of the placed vertex.
    case kJointB: return place(in.jointB) * (1.0f - in.weight);
    case kBoth: return place(in.jointA) * in.weight + place(in.jointB) * (1.0f - in.weight);
    default: return {};
    }
}

bool SkinCluster::deform(TransformNodeTable nodes) {
    // Runs once per updateBounds, so a second draw in the same pass reuses the deformed arrays.
    if (!ready || deformed) return false;
    deformed = true;
    for (size_t i = 0; i < restPositions.size(); ++i) {
        deformedPositions[i] = blend<true>(positionInfluences[i], restPositions[i], nodes);
    }
    for (size_t s = 0; s < restNormals.size(); ++s) {
        deformedNormals[s] = blend<false>(shadingInfluences[s], restNormals[s], nodes);
    }
    return true;
}
