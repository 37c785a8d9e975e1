// BoundingBox: an axis-aligned box in an object's own space, with its eight
// corners and their connectivity, tested against the view frustum after the
// model-view matrix of its node takes it into view space. Meshes, particle
// systems, skin clusters and their joints and terrain cells each own one.
//
// Two tests: isPossiblyVisible may answer visible for a box that is not
// (it clips the box against the near plane, then rejects only when every
// point lies outside one and the same plane); isEntirelyInside answers
// whether all eight corners are in view. Both read the corners, so callers
// run makeCorners after the last extend or set. The frustum comes from the
// render context, which also draws the twelve edges for the debug display
// (corner() with kEdgeStart/kEdgeEnd). Main thread only.
#pragma once

#include "motion/FrustumBox.h"
#include "motion/Matrix4x3.h"
#include "motion/Vector3.h"

class BoundingBox {
public:
    static constexpr float kEmptyMinimum = 100000000.0f;  // an empty box: min 1e8, max -1e8
    static constexpr int kCornerCount = 8;
    static constexpr int kEdgeCount = 12;
    // Corners 0 to 3 go round the face z = min through (x, y) = (min, min),
    // (max, min), (max, max), (min, max); corners 4 to 7 likewise at z = max.
    // The edges, in drawing order: each face's ring, then the four joining them.
    static constexpr int kEdgeStart[kEdgeCount] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3};
    static constexpr int kEdgeEnd[kEdgeCount] = {1, 2, 3, 0, 5, 6, 7, 4, 4, 5, 6, 7};
    // The three corners joined to each corner by an edge.
    static constexpr int kNeighbours[kCornerCount][3] = {{1, 3, 4}, {2, 0, 5}, {3, 1, 6}, {0, 2, 7},
                                                         {5, 7, 0}, {6, 4, 1}, {7, 5, 2}, {4, 6, 3}};

    // An empty box with zeroed corners.
    BoundingBox();

    // Makes the box empty; the corners are left as they are.
    void reset();
    void setMinimum(float x, float y, float z);
    void setMaximum(float x, float y, float z);
    // Widens the box to take in p.
    void extend(const Vector3& p);
    // Moves every face outwards by d.
    void grow(float d);
    // Fills the corners from the extent.
    void makeCorners();

    Vector3 centre() const;
    float diagonal() const;
    Vector3 minimum() const { return {minX, minY, minZ}; }
    Vector3 maximum() const { return {maxX, maxY, maxZ}; }
    const Vector3& corner(int i) const { return corners[i]; }

    // False only when the box certainly lies outside the frustum.
    bool isPossiblyVisible(const Matrix4x3& modelView, const FrustumBox& frustum) const;
    // True when every corner lies in the frustum (points on a plane count as inside).
    bool isEntirelyInside(const Matrix4x3& modelView, const FrustumBox& frustum) const;

private:
    float minX, maxX, minY, maxY, minZ, maxZ;
    Vector3 corners[kCornerCount];
};
