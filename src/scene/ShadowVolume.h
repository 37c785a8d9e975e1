// ShadowVolume: the stencil shadow of one shadow-casting mesh, rebuilt for
// every shadow-casting light in every frame. Volumes are of finite length:
// every vertex has a near copy just off the surface and an extruded copy at
// the light's shadow reach; side quads close the silhouette edges (edges
// whose two triangles face the light differently), caps optionally close
// the ends. Drawn twice into the stencil buffer, depth-fail style: back
// faces increment where the depth test fails, front faces decrement.
//
// Built once from a prepared geometry (positions, edges with their two
// triangles, triangles); a skinned mesh hands its deformed positions in
// before each build and gets its triangle planes recomputed. All arrays are
// sized at build time, so a frame allocates nothing. Owned by its object,
// one per geometry (empty for meshes that cast no shadow). Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "motion/BoundingBox.h"
#include "motion/Matrix4x3.h"
#include "motion/Vector3.h"

class Camera;
class Geometry;
class RenderContext;

class ShadowVolume {
public:
    // Vertices closer than this to the light (and planes or axes shorter)
    // have no direction: they add nothing to the volume.
    static constexpr float kEpsilon = 1e-6f;
    static constexpr float kSurfaceOffset = 0.01f;  // near vertices sit this far behind the surface

    // Copies the geometry's positions, edges and triangles, computes the
    // triangle planes and registers a dynamic vertex buffer (context null:
    // none). changing: positions are replaced every frame (skinned mesh).
    void build(const Geometry& geometry, RenderContext* context, bool changing);
    bool isBuilt() const { return built; }
    // The deformed positions of a skinned mesh; a count that differs is ignored.
    void setPositions(std::span<const Vector3> deformed);

    // The volume for a light at lightPosition extruded to reach, with the
    // positions placed by world; caps adds the end caps. Fills the volume
    // vertices and indices; returns the index count.
    int buildFor(const Matrix4x3& world, const Vector3& lightPosition, float reach, bool caps);
    // Whether the box around the volume (light range far) meets the view of
    // camera through the context's frustum; boundaryBoxes draws the box.
    bool isVisible(const Matrix4x3& world, const BoundingBox& meshBounds, const Vector3& lightPosition,
                   float lightRange, const Matrix4x3& view, RenderContext& context, bool boundaryBoxes);
    // Hands the built volume to the vertex buffer and draws both stencil passes.
    void draw(RenderContext& context);

    std::span<const float> volumeVertices() const { return {volume.data(), size_t(vertexCount) * 6}; }
    std::span<const uint32_t> volumeIndices() const { return {indices.data(), size_t(indexCount)}; }
    int vertexBufferIndex() const { return vertexBuffer; }  // in the render context, -1 none
    std::span<const float> facingValues() const { return facing; }

private:
    struct Edge {
        int32_t a, b;
        int32_t side[2];
    };
    struct Triangle {
        int32_t v[3];
        Vector3 normal;  // unit (p2 - p0) x (p1 - p0), opposite to the face normal
    };
    void computePlanes();

    bool built = false;
    bool changing = false;
    int vertexCount = 0;
    int indexCount = 0;
    int32_t vertexBuffer = -1;
    std::vector<Vector3> positions;
    std::vector<Vector3> worldPositions;
    std::vector<Edge> edges;       // only edges with triangles on both sides
    std::vector<Triangle> triangles;
    std::vector<float> facing;     // per triangle; 0 or more faces away from the light
    std::vector<float> volume;     // 2 vertices of 3 floats per position
    std::vector<uint32_t> indices;
    BoundingBox cullBox;
};
