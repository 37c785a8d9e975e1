// Height field and quadtree of the terrain.
//
// Normals: a float copy of the heights is smoothed in place (each value
// becomes the mean of itself and its right, lower and lower-right
// neighbours, wrapping at the far edges), then each grid point takes the
// cross product of the steps to its right and lower neighbours. At the last
// row and column the neighbour is the first one again and the step is still
// one grid step forwards, so the far edges are lit like the rest.
//
// Error of a cell: the cell is drawn as four triangles around its centre;
// each triangle is scan-converted row by row (its edges give the left and
// right end of every row, with the height as 16.16 fixed point) and every
// covered grid point's height is compared with the triangle's height there.
// The cell's error is the largest difference, in height levels.
#include "environment/TerrainPatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/ErrorLog.h"
#include "render/Picture.h"

namespace {

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

int64_t TerrainPatch::cellCountOf(int a, int b) {
    int64_t count = 1;
    int64_t level = 1;
    while (a >= 2 && b >= 2) {
        a /= 2;
        b /= 2;
        level *= 4;
        count += level;
    }
    return count;
}

Vector3 TerrainPatch::position(int row, int column) const {
    return {originPoint.x + static_cast<float>(column) * stepSize.x,
            originPoint.y + static_cast<float>(height(row, column)) * stepSize.y,
            originPoint.z + static_cast<float>(row) * stepSize.z};
}

bool TerrainPatch::build(const Picture& picture, const TerrainExtent& extent) {
    nodes.clear();
    if (picture.isEmpty() || picture.width < 1 || picture.height < 1) {
        logError(g_errorLog, "Terrain: the height picture is empty; no terrain is built");
        return false;
    }
    const int w = picture.width;
    const int h = picture.height;
    if (!isPowerOfTwo(w) || !isPowerOfTwo(h)) {
        logWarning(g_errorLog, "Terrain: height picture of %d x %d is not a power of two on each side; "
                               "edge rows or columns may be left out", w, h);
    }
    columnCount = w + 1;
    rowCount = h + 1;
    heights.resize(static_cast<size_t>(rowCount) * columnCount);
    for (int i = 0; i < rowCount; ++i) {
        const uint32_t* source = picture.row(i % h);
        uint8_t* target = &heights[index(i, 0)];
        for (int j = 0; j < columnCount; ++j) target[j] = static_cast<uint8_t>(source[j % w] & 0xFFu);
    }
    computeNormals(extent);

    spans.assign(static_cast<size_t>(rowCount) * 4, 0);
    nodes.reserve(static_cast<size_t>(cellCountOf(columnCount - 1, rowCount - 1)));
    buildCell(0, 0, columnCount - 1, rowCount - 1);

    originPoint = {extent.x1, extent.y2, extent.z1};
    stepSize = {(extent.x2 - extent.x1) / static_cast<float>(columnCount), (extent.y1 - extent.y2) / 255.0f,
                (extent.z2 - extent.z1) / static_cast<float>(rowCount)};
    return true;
}

void TerrainPatch::computeNormals(const TerrainExtent& extent) {
    const size_t count = heights.size();
    std::vector<float> smooth(count);
    for (size_t k = 0; k < count; ++k) smooth[k] = static_cast<float>(heights[k]);
    for (int pass = 0; pass < kSmoothingPasses; ++pass) {
        for (int i = 0; i < rowCount; ++i) {
            const int below = (i + 1) % rowCount;
            for (int j = 0; j < columnCount; ++j) {
                const int right = (j + 1) % columnCount;
                float& value = smooth[index(i, j)];
                value = (value + smooth[index(i, right)] + smooth[index(below, j)] + smooth[index(below, right)]) /
                        4.0f;
            }
        }
    }
    const float stepX = (extent.x2 - extent.x1) / static_cast<float>(columnCount);
    const float stepY = (extent.y2 - extent.y1) / 255.0f;
    const float stepZ = (extent.z2 - extent.z1) / static_cast<float>(rowCount);
    normals.resize(count);
    for (int i = 0; i < rowCount; ++i) {
        const int below = (i + 1) % rowCount;
        for (int j = 0; j < columnCount; ++j) {
            const int right = (j + 1) % columnCount;
            const float here = smooth[index(i, j)];
            const float uy = stepY * (smooth[index(below, j)] - here);  // towards the next row
            const float vy = stepY * (smooth[index(i, right)] - here);  // towards the next column
            Vector3 n{stepZ * vy, -stepZ * stepX, uy * stepX};
            const float length = n.length();
            n = length > 0.0f && std::isfinite(length) ? n * (1.0f / length) : Vector3{0.0f, 1.0f, 0.0f};
            normals[index(i, j)] = n;
        }
    }
}

int TerrainPatch::buildCell(int column, int row, int a, int b) {
    const int self = static_cast<int>(nodes.size());
    nodes.push_back(Node{{-1, -1, -1, -1}, 0, 0, 0});
    heightRange(nodes[static_cast<size_t>(self)], column, row, a, b);
    nodes[static_cast<size_t>(self)].error = static_cast<uint8_t>(cellError(column, row, a, b));
    if (a < 2 || b < 2) return self;
    const int ha = a / 2;
    const int hb = b / 2;
    const int origins[4][2] = {{column, row}, {column + ha, row}, {column + ha, row + hb}, {column, row + hb}};
    for (int k = 0; k < 4; ++k) {
        const int child = buildCell(origins[k][0], origins[k][1], ha, hb);
        nodes[static_cast<size_t>(self)].children[k] = child;
    }
    return self;
}

void TerrainPatch::heightRange(Node& node, int column, int row, int a, int b) const {
    int low = 255;
    int high = 0;
    for (int i = row; i <= row + b; ++i) {
        const uint8_t* line = &heights[index(i, column)];
        const auto [lo, hi] = std::minmax_element(line, line + a + 1);
        low = std::min(low, static_cast<int>(*lo));
        high = std::max(high, static_cast<int>(*hi));
    }
    node.minHeight = static_cast<uint8_t>(low);
    node.maxHeight = static_cast<uint8_t>(high);
}

int TerrainPatch::cellError(int column, int row, int a, int b) {
    if (a < 2 || b < 2) return 0;
    const GridPoint centre = gridPoint(column + a / 2, row + b / 2);
    const GridPoint topLeft = gridPoint(column, row);
    const GridPoint topRight = gridPoint(column + a, row);
    const GridPoint bottomRight = gridPoint(column + a, row + b);
    const GridPoint bottomLeft = gridPoint(column, row + b);
    return std::max({triangleError(centre, topLeft, topRight), triangleError(centre, topRight, bottomRight),
                     triangleError(centre, bottomRight, bottomLeft), triangleError(centre, bottomLeft, topLeft)});
}

int TerrainPatch::triangleError(const GridPoint& p0, const GridPoint& p1, const GridPoint& p2) {
    const GridPoint* points[3] = {&p0, &p1, &p2};
    for (int e = 0; e < 3; ++e) {
        const GridPoint& from = *points[e];
        const GridPoint& to = *points[(e + 1) % 3];
        if (from.row == to.row) continue;
        // An edge going down in rows bounds its rows on the right, the others on the left.
        const bool down = to.row > from.row;
        const GridPoint& top = down ? from : to;
        const GridPoint& bottom = down ? to : from;
        const int slot = down ? 2 : 0;
        const double rowSpan = bottom.row - top.row;
        for (int r = top.row; r < bottom.row; ++r) {
            const double t = (r - top.row) / rowSpan;
            int32_t* span = &spans[static_cast<size_t>(r) * 4 + slot];
            span[0] = static_cast<int32_t>(top.column + (bottom.column - top.column) * t);
            span[1] = static_cast<int32_t>((top.height + (bottom.height - top.height) * t) * 65536.0);
        }
    }
    const int firstRow = std::min({p0.row, p1.row, p2.row});
    const int endRow = std::max({p0.row, p1.row, p2.row});
    int error = 0;
    for (int r = firstRow; r < endRow; ++r) {
        const int32_t* span = &spans[static_cast<size_t>(r) * 4];
        const int left = span[0];
        const int right = span[2];
        if (left >= right) continue;
        int32_t h = span[1];
        const int32_t step = (span[3] - span[1]) / (right - left);
        const uint8_t* line = &heights[index(r % rowCount, 0)];
        for (int c = left; c < right; ++c) {
            error = std::max(error, std::abs((h >> 16) - static_cast<int>(line[c % columnCount])));
            h += step;
        }
    }
    return error;
}
