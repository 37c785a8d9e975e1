// TerrainPatch: the height field of a terrain. Heights are bytes read from a
// grey picture (the grid has one more row and column than the picture, the
// last repeating the first), each grid point carries a normal taken from a
// smoothed copy of the heights, and a quadtree over the grid keeps per cell
// its height range and an error measure: how far the heights inside depart
// from the cell drawn as a fan of four triangles around its centre.
//
// Built once by Terrain::add and never changed afterwards; the per-frame walk
// and the fan builder (TerrainMesh) read it. Main thread only.
//
// Failure contract: build refuses an empty picture (false, logged) and keeps
// nothing; sides that are not powers of two are accepted with a warning, since
// halving the cells then leaves some edge rows or columns outside every leaf.
#pragma once

#include <cstdint>
#include <vector>

#include "motion/Vector3.h"

class Picture;

// The box an AddTerrain command gives: x1..x2 and z1..z2 span the grid (the far
// edges lie one step beyond the last grid points), y2 is the height of level 0
// and y1 that of level 255.
struct TerrainExtent {
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;
};

class TerrainPatch {
public:
    static constexpr int kSmoothingPasses = 3;

    // A quadtree cell. Children in the order top-left, top-right, bottom-right,
    // bottom-left (rows grow downwards); all -1 for a leaf.
    struct Node {
        int32_t children[4];
        uint8_t minHeight;
        uint8_t maxHeight;
        uint8_t error;  // in height levels
    };

    // Heights from the lowest byte of each pixel (red in the readers' order 1).
    bool build(const Picture& picture, const TerrainExtent& extent);

    bool isBuilt() const { return !nodes.empty(); }
    int columns() const { return columnCount; }
    int rows() const { return rowCount; }
    int height(int row, int column) const { return heights[index(row, column)]; }
    const Vector3& normal(int row, int column) const { return normals[index(row, column)]; }
    // Where grid point (row, column) is drawn, in world space.
    Vector3 position(int row, int column) const;
    const Vector3& origin() const { return originPoint; }
    const Vector3& step() const { return stepSize; }  // per column, per height level, per row

    int nodeCount() const { return static_cast<int>(nodes.size()); }
    const Node& node(int i) const { return nodes[static_cast<size_t>(i)]; }

    // Cells a quadtree over an a x b cell holds: the root and, while both
    // sides are 2 or more, four children of half the size (integer halves).
    static int64_t cellCountOf(int a, int b);

private:
    size_t index(int row, int column) const { return static_cast<size_t>(row) * columnCount + column; }
    void computeNormals(const TerrainExtent& extent);
    int buildCell(int column, int row, int a, int b);
    void heightRange(Node& node, int column, int row, int a, int b) const;
    int cellError(int column, int row, int a, int b);
    struct GridPoint {
        int column;
        int row;
        int height;
    };
    GridPoint gridPoint(int column, int row) const { return {column, row, height(row, column)}; }
    int triangleError(const GridPoint& p0, const GridPoint& p1, const GridPoint& p2);

    int columnCount = 0;
    int rowCount = 0;
    std::vector<uint8_t> heights;  // rows x columns, row-major
    std::vector<Vector3> normals;
    std::vector<int32_t> spans;    // per row: left column, left height, right column, right height (16.16)
    std::vector<Node> nodes;       // root first, depth first
    Vector3 originPoint;
    Vector3 stepSize;
};
