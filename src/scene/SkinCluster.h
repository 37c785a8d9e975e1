// SkinCluster: the skin weights of one geometry and the deformation they
// drive. Per position vertex at most two joints (node indices) blend
// linearly by one weight; every frame the cluster places the rest positions
// and shading normals by the joints' skin matrices, and keeps a bounding
// volume that follows the skeleton (from at most six joint boxes) for
// culling and level-of-detail distances.
//
// Loading fills name, geometry and weights; prepare runs once with the mesh;
// then per draw pass updateBounds (which re-arms the deformation) and deform
// at the first draw or shadow draw of the mesh in that pass. Owned by its
// object's skin table. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "motion/BoundingBox.h"
#include "motion/TransformNode.h"
#include "motion/Vector3.h"

class Geometry;

class SkinCluster {
public:
    struct Weight {
        int32_t jointA;  // node index, -1 when the first weight is not above 0
        int32_t jointB;  // node index, -1 when the first weight is 1 or more (or absent)
        float weightA;   // the weight of B is 1 - weightA
    };
    // Which joints a record blends: 1 joint A only, 2 joint B only, 3 both, 0 none.
    enum Mode : uint8_t { kNone = 0, kJointA = 1, kJointB = 2, kBoth = 3 };

    std::string name;
    int32_t geometry = -1;
    std::vector<Weight> weights;  // one per position vertex of the geometry

    // Rest positions and normals from the prepared geometry, the joint list
    // and the rest-pose box of the vertices each joint moves. A cluster
    // whose weight count differs from the geometry's vertex count is left
    // unprepared (isPrepared false) and the mesh is drawn unskinned.
    void prepare(const Geometry& geometry);
    bool isPrepared() const { return ready; }

    // The skin bounds for the joints' current skin matrices; re-arms deform.
    void updateBounds(TransformNodeTable nodes);
    // Deformed positions and normals of this pass; false when already done
    // since the last updateBounds (or the cluster is unprepared).
    bool deform(TransformNodeTable nodes);

    const BoundingBox& bounds() const { return skinBounds; }
    Vector3 centre() const { return skinBounds.centre(); }
    std::span<const Vector3> positions() const { return deformedPositions; }  // per position vertex
    std::span<const Vector3> normals() const { return deformedNormals; }      // per shading vertex
    std::span<const int32_t> joints() const { return jointList; }

private:
    struct Influence {
        int32_t jointA;
        int32_t jointB;
        float weight;
        uint8_t mode;
    };
    // w (p S_A) + (1 - w) (p S_B) by mode, with or without translation.
    template <bool kPoint>
    static Vector3 blend(const Influence& in, const Vector3& v, TransformNodeTable nodes);

    bool ready = false;
    bool deformed = false;
    std::vector<Influence> positionInfluences;
    std::vector<Influence> shadingInfluences;
    std::vector<Vector3> restPositions;
    std::vector<Vector3> restNormals;
    std::vector<Vector3> deformedPositions;
    std::vector<Vector3> deformedNormals;
    std::vector<int32_t> jointList;
    std::vector<BoundingBox> jointBoxes;  // per joint of the list
    BoundingBox skinBounds;
};
