// Fans and their assembly. A drawn cell emits its centre K and its four
// corners. At assembly each of its four edges is walked at the finest step at
// which vertices were emitted on it (found by halving the edge while emitted
// points sit between the current ones), going round the cell clockwise in
// grid terms (top edge left to right, right edge downwards, bottom edge right
// to left, left edge upwards back to the first corner); each pair of
// consecutive emitted points P, V gives the triangle (K, P, V). A cell of one
// grid step has its centre on its top-left corner: the two triangles that
// would have K as a second corner are empty and left out.
#include "environment/TerrainMesh.h"

#include <algorithm>

#include "environment/TerrainCommandList.h"
#include "environment/TerrainPatch.h"

TerrainMesh::TerrainMesh(const TerrainPatch& terrainPatch, int vertexCapacity, int fanCapacity)
    : patch(terrainPatch),
      width(terrainPatch.columns()),
      height(terrainPatch.rows()),
      vertexLimit(std::max(vertexCapacity, 0)),
      fanLimit(std::max(fanCapacity, 0)),
      indexMap(static_cast<size_t>(width) * height, -1),
      positionData(static_cast<size_t>(vertexLimit) * 3),
      normalData(static_cast<size_t>(vertexLimit) * 3),
      texCoordData(static_cast<size_t>(vertexLimit) * 2),
      uFactor(1.0f / static_cast<float>(std::max(width, 1))),
      vFactor(1.0f / static_cast<float>(std::max(height, 1))) {
    fans.reserve(static_cast<size_t>(fanLimit));
}

void TerrainMesh::beginFrame() {
    for (const Fan& f : fans) {
        indexMap[mapIndex((f.row0 + f.row1) / 2, (f.column0 + f.column1) / 2)] = -1;
        indexMap[mapIndex(f.row0, f.column0)] = -1;
        indexMap[mapIndex(f.row0, f.column1)] = -1;
        indexMap[mapIndex(f.row1, f.column1)] = -1;
        indexMap[mapIndex(f.row1, f.column0)] = -1;
    }
    fans.clear();
    vertices = 0;
}

bool TerrainMesh::hasRoomFor(int more) const {
    return fanCount() + more <= fanLimit && vertices + kVerticesPerFan * more <= vertexLimit;
}

bool TerrainMesh::emitFan(int node, int column, int row, int a, int b) {
    if (!hasRoomFor(1)) return false;
    emitVertex(column + a / 2, row + b / 2);
    emitVertex(column, row);
    emitVertex(column + a, row);
    emitVertex(column + a, row + b);
    emitVertex(column, row + b);
    fans.push_back(Fan{node, column, column + a, row, row + b});
    return true;
}

void TerrainMesh::emitVertex(int column, int row) {
    int32_t& slot = indexMap[mapIndex(row, column)];
    if (slot >= 0) return;
    slot = vertices;
    const Vector3 p = patch.position(row, column);
    const Vector3& n = patch.normal(row, column);
    float* position = &positionData[static_cast<size_t>(vertices) * 3];
    float* normal = &normalData[static_cast<size_t>(vertices) * 3];
    float* uv = &texCoordData[static_cast<size_t>(vertices) * 2];
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    normal[0] = -n.x;
    normal[1] = n.y;
    normal[2] = -n.z;
    uv[0] = static_cast<float>(column) * uFactor;
    uv[1] = static_cast<float>(row) * vFactor;
    ++vertices;
}

bool TerrainMesh::isEmitted(bool alongRow, int fixed, int position) const {
    return (alongRow ? vertexAt(fixed, position) : vertexAt(position, fixed)) >= 0;
}

int TerrainMesh::edgeStep(bool alongRow, int fixed, int lower, int upper, int centre) const {
    int half = centre - lower;
    int whole = upper - lower;
    while (whole > 1 && lower + half < upper) {
        bool found = false;
        for (int p = lower + half; p < upper && !found; p += whole) found = isEmitted(alongRow, fixed, p);
        if (!found) break;
        half /= 2;
        whole /= 2;
    }
    return std::max(whole, 1);
}

bool TerrainMesh::assemble(TerrainCommandList& commands) const {
    for (const Fan& f : fans) {
        const int centreColumn = (f.column0 + f.column1) / 2;
        const int centreRow = (f.row0 + f.row1) / 2;
        const int32_t k = vertexAt(centreRow, centreColumn);
        const int top = edgeStep(true, f.row0, f.column0, f.column1, centreColumn);
        const int right = edgeStep(false, f.column1, f.row0, f.row1, centreRow);
        const int bottom = edgeStep(true, f.row1, f.column0, f.column1, centreColumn);
        const int left = edgeStep(false, f.column0, f.row0, f.row1, centreRow);
        int32_t previous = -1;
        bool full = false;
        auto visit = [&](int row, int column) {
            const int32_t v = vertexAt(row, column);
            if (v < 0) return;
            if (previous >= 0 && previous != k && v != k && !commands.appendTriangle(k, previous, v)) full = true;
            previous = v;
        };
        for (int c = f.column0; c < f.column1; c += top) visit(f.row0, c);
        for (int r = f.row0; r < f.row1; r += right) visit(r, f.column1);
        for (int c = f.column1; c > f.column0; c -= bottom) visit(f.row1, c);
        for (int r = f.row1; r >= f.row0; r -= left) visit(r, f.column0);
        if (full) return false;
    }
    return true;
}
