// Geometry: one mesh of a loaded object. Loading fills the file data
// (positions with colours, up to two UV sets, edges, triangles with their
// material, face normal, tangent and binormal); MeshPreparation then builds
// the drawable data: shading vertices split at hard edges, triangles grouped
// by material, render vertices split by texture coordinates, the execute
// list and the vertex buffer. Owned by its SceneObject's geometry table.
// Main thread only.
//
// Vertex levels: position vertices (file) -> shading vertices (one per
// smooth group around a position) -> render vertices (one per distinct
// position, shading vertex and UV indices). Every index below refers to the
// level named; -1 means none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/BoundingBox.h"
#include "motion/ColourRgba.h"
#include "motion/Vector3.h"
#include "render/RenderModes.h"

// Execute-list opcodes; each is followed by its operands.
enum ExecuteOpcode : int32_t {
    kOpSetMaterial = 2,        // material index
    kOpSetTexture1 = 3,        // texture index, -1 none
    kOpSetTexture2 = 4,        // texture index, -1 none
    kOpDrawTriangleList = 5,   // index count n, then n render-vertex indices
    kOpDrawTriangleStrip = 6,  // index count n, then n render-vertex indices
    kOpEnd = 7,                // no operands; any other value is a one-integer command
};

struct GeometryTriangle {
    int32_t positions[3];                // position vertices, file corner order
    int32_t uv[2][3];                    // coordinate indices per kept set; -1 when the set is absent
    int32_t material;                    // material index
    int32_t fileIndex;                   // index in the file (the order before grouping)
    int32_t shading[3] = {-1, -1, -1};   // shading vertices
    int32_t render[3] = {-1, -1, -1};    // render vertices
    Vector3 normal;    // unit (p0 - p2) x (p1 - p2); reversed when the file normal is zero; zero when degenerate
    Vector3 tangent;   // unit direction of growing u; zero without UVs or when degenerate
    Vector3 binormal;  // unit direction of growing v; likewise
};

struct GeometryEdge {
    int32_t a;
    int32_t b;
    bool hard;
    int32_t side[2] = {-1, -1};  // last triangle holding a -> b, last holding b -> a
};

struct ShadingVertex {
    int32_t position;
    Vector3 normal;  // unit sums over the smooth group
    Vector3 tangent;
    Vector3 binormal;
    ColourRgba lightColour{0, 0, 0, 1};  // bump-mapping pass, per frame
    Vector3 lightVector;
};

// The arrays handed to the vertex buffer, one entry per render vertex.
struct RenderVertices {
    std::vector<float> positions;         // 3 each
    std::vector<float> colours;           // 4 each; (0, 0, 0, 1) without vertex colours
    std::vector<float> normals;           // 3 each
    std::vector<float> uv[2];             // 2 each, one per kept set
    std::vector<float> bumpColours;       // 4 each, (1, 1, 1, 1)
    std::vector<float> bumpVectors;       // 3 each, (1, 1, 1)
    std::vector<int32_t> positionIndex;   // position vertex of each render vertex
    std::vector<int32_t> shadingIndex;    // shading vertex of each render vertex
    std::vector<int32_t> uvIndex[2];      // coordinate index per set, -1 absent
    int count() const { return static_cast<int>(positionIndex.size()); }
};

class Geometry {
public:
    static constexpr int kMaxUvSets = 2;

    // --- Record values -------------------------------------------------------
    std::string name;
    int32_t node = -1;
    bool castsShadows = false;
    bool receivesShadows = false;
    float nearDistance = -1.0f;  // negative: the camera's near plane
    float farDistance = -1.0f;   // negative: the camera's far plane
    Vector3 fogColour{-1, -1, -1};  // all negative: the scene's fog colour
    int32_t lodGroup = -1;       // group this geometry belongs to
    int32_t skinCluster = -1;    // index in the skin table

    // --- File data -----------------------------------------------------------
    std::vector<Vector3> positions;      // converted: (-x, -y, z)
    std::vector<ColourRgba> colours;     // (r, g, b, alpha)
    bool hasVertexColours = false;
    bool hasVertexTransparency = false;
    int uvSetCount = 0;                  // sets kept, 0 to 2
    std::vector<float> uvCoordinates[kMaxUvSets];  // (u, 1 - v) pairs; released after preparation
    std::vector<GeometryEdge> edges;
    std::vector<GeometryTriangle> triangles;
    CullMode cullMode = kCullBack;       // decided by the last triangle

    // --- Drawable data (MeshPreparation) -------------------------------------
    int hardEdgeCount = 0;
    int textureUnits = 0;                // texture units the materials need, 0 to 4
    bool bumpMapped = false;
    bool hasTranslucentParts = false;
    bool hasOpaqueParts = false;
    bool hasSpecularMaterial = false;
    bool prepared = false;               // preparation ran to the end
    bool drawable = false;               // has an execute list and a vertex buffer (or GL work was off)
    std::vector<ShadingVertex> shadingVertices;
    RenderVertices renderVertices;
    std::vector<int32_t> executeList;
    BoundingBox bounds;
    int32_t vertexBuffer = -1;           // index in the render context, -1 none

    // --- Draw state (render passes) ------------------------------------------
    bool needsDisplayLists = true;       // cleared after the first draw
    unsigned displayListBase = 0;        // one list per draw command, from here
    int displayListCount = 0;            // 0: drawn from the vertex buffer

    int vertexCount() const { return static_cast<int>(positions.size()); }
    int triangleCount() const { return static_cast<int>(triangles.size()); }
};
