// TerrainMesh: the per-frame builder of a terrain's triangles. The walk over
// the quadtree hands it the cells it draws; each becomes a fan around the
// cell's centre. Grid vertices are emitted once per frame however many fans
// share them (an index map from grid point to vertex), and the fans are then
// assembled into triangles that take in every vertex finer neighbours put on
// their edges, so no cracks open between cells of different sizes.
//
// Capacities are fixed at construction: fans, and vertices (five per fan at
// most). The walk asks hasRoomFor before it splits a cell, so a frame never
// passes them; emitFan refuses a fan that would. Owned by the Terrain; the
// vertex arrays feed its vertex buffer. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "motion/Vector3.h"

class TerrainCommandList;
class TerrainPatch;

class TerrainMesh {
public:
    static constexpr int kVerticesPerFan = 5;

    struct Fan {
        int32_t node;
        int32_t column0, column1;
        int32_t row0, row1;
    };

    TerrainMesh(const TerrainPatch& patch, int vertexCapacity, int fanCapacity);

    // Forgets the previous frame: its vertices leave the index map (only the
    // entries its fans set are cleared), the fan list and vertex count empty.
    void beginFrame();
    // Whether fans more fans (with their vertices) still fit in this frame.
    bool hasRoomFor(int fans) const;
    // Emits the centre and four corners of the cell and records its fan;
    // false, emitting nothing, when the fan does not fit.
    bool emitFan(int node, int column, int row, int a, int b);
    // Appends the triangles of every fan, in fan order, to commands. Returns
    // false when the list ran full (the remaining triangles are left out).
    bool assemble(TerrainCommandList& commands) const;

    int vertexCount() const { return vertices; }
    int vertexCapacity() const { return vertexLimit; }
    int fanCount() const { return static_cast<int>(fans.size()); }
    int fanCapacity() const { return fanLimit; }
    const Fan& fan(int i) const { return fans[static_cast<size_t>(i)]; }
    // The vertex index of grid point (row, column) this frame, -1 when not emitted.
    int32_t vertexAt(int row, int column) const { return indexMap[mapIndex(row, column)]; }

    const float* positions() const { return positionData.data(); }
    const float* normals() const { return normalData.data(); }
    const float* texCoords() const { return texCoordData.data(); }

private:
    size_t mapIndex(int row, int column) const { return static_cast<size_t>(row) * width + column; }
    void emitVertex(int column, int row);
    // The step at which an edge's emitted vertices lie: halved from the edge's
    // length while vertices of finer neighbours sit between the current ones.
    int edgeStep(bool alongRow, int fixed, int lower, int upper, int centre) const;
    bool isEmitted(bool alongRow, int fixed, int position) const;

    const TerrainPatch& patch;
    int width;
    int height;
    int vertexLimit;
    int fanLimit;
    int vertices = 0;
    std::vector<int32_t> indexMap;  // width x height, -1 = not emitted this frame
    std::vector<Fan> fans;
    std::vector<float> positionData;  // 3 per vertex
    std::vector<float> normalData;    // 3 per vertex
    std::vector<float> texCoordData;  // 2 per vertex
    float uFactor;  // 1 / columns
    float vFactor;  // 1 / rows
};
