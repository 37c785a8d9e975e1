/*
 * Builds raw FobGeometry test meshes (a bumpy grid with a UV seam, a unit cube, a capped cylinder
 * and a seeded random mesh) and turns raw geometry into a Geometry. Each builder fills vertices as
 * position, alpha and colour, then triangles, then edges as {smooth flag, a, b}; addEdges derives
 * the edges from the triangles, and some builders then rewrite the flags. geometryFrom negates x
 * and y, flips v, keeps at most two UV sets, and has MeshPreparation compute each triangle's
 * vectors.
 */
#include "MeshFixtures.h"

#include <cmath>
#include <map>
#include <random>

#include "scene/MeshPreparation.h"

namespace {

// Adds the three edges of each triangle once, in first-seen order.
void addEdges(FobGeometry& g, int hardEvery) {
    // Keyed by the smaller vertex first, so a-b and b-a count as one edge.
    std::map<std::pair<int, int>, int> seen;
    for (const FobTriangle& t : g.triangles) {
        for (int c = 0; c < 3; ++c) {
            int a = t.vertices[size_t(c)], b = t.vertices[size_t((c + 1) % 3)];
            if (seen.count({std::min(a, b), std::max(a, b)})) continue;
            const int index = int(g.edges.size());
            seen[{std::min(a, b), std::max(a, b)}] = index;
            // With hardEvery 3, edges 0, 3, 6 and so on get flag 0 (hard); hardEvery 0 or below
            // makes every edge smooth.
            const int smooth = hardEvery > 0 && index % hardEvery == 0 ? 0 : 1;
            g.edges.push_back({smooth, a, b});
        }
    }
}

FobTriangle triangle(int a, int b, int c, int material, const std::vector<std::array<int32_t, 3>>& uv) {
    FobTriangle t;
    t.vertices = {a, b, c};
    t.uv = uv;
    t.material = material;
    return t;
}

}  // namespace

FobGeometry makeGrid(int w, int h, int hardEvery) {
    FobGeometry g;
    g.name = "grid";
    for (int y = 0; y <= h; ++y) {
        // The depth varies with (x*y)%3: x=2, y=2 gives 4%3=1, so z=0.1.
        for (int x = 0; x <= w; ++x) g.vertices.push_back({float(x), float(y), 0.1f * float((x * y) % 3), 1, 0, 0, 0});
    }
    // UVs: one per vertex, plus a second copy of every fourth column (a seam).
    std::vector<std::array<float, 2>> uv;
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x) uv.push_back({float(x) / float(w), float(y) / float(h)});
    }
    // The seam copy has the same layout, shifted by 0.5 in u, starting after the first (w+1)(h+1)
    // entries.
    const int seamBase = int(uv.size());
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x) uv.push_back({float(x) / float(w) + 0.5f, float(y) / float(h)});
    }
    g.uvSets.push_back(uv);
    auto at = [&](int x, int y) { return y * (w + 1) + x; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
            // Columns 3, 7, 11 and so on use the shifted copy: with w=4, h=1, seamBase is 10, so
            // the quad at x=3 indexes a+10.
            const int s = x % 4 == 3 ? seamBase : 0;
            // Rows alternate between material 0 and material 1.
            const int m = y % 2;
            g.triangles.push_back(triangle(a, b, c, m, {{a + s, b + s, c + s}}));
            g.triangles.push_back(triangle(a, c, d, m, {{a + s, c + s, d + s}}));
            g.triangles.back().normal = {0, 0, 1};
            g.triangles[g.triangles.size() - 2].normal = {0, 0, 1};
        }
    }
    addEdges(g, hardEvery);
    return g;
}

FobGeometry makeCube(bool hardEdges) {
    FobGeometry g;
    g.name = "cube";
    for (int i = 0; i < 8; ++i) g.vertices.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), 1, 0, 0, 0});
    // Four corners per face; each face is split along its diagonal f[0]-f[2].
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        g.triangles.push_back(triangle(f[0], f[1], f[2], 0, {}));
        g.triangles.push_back(triangle(f[0], f[2], f[3], 0, {}));
    }
    // Cube edges first, then the diagonals (f[0], f[2]).
    std::map<std::pair<int, int>, bool> added;
    for (const auto& f : faces) {
        for (int k = 0; k < 4; ++k) {
            const int a = f[k], b = f[(k + 1) % 4];
            // operator[] inserts false for unseen pairs, so the first visit passes and marks the
            // pair.
            if (added[{std::min(a, b), std::max(a, b)}]) continue;
            added[{std::min(a, b), std::max(a, b)}] = true;
            g.edges.push_back({hardEdges ? 0 : 1, a, b});
        }
    }
    // The six diagonals are always smooth and come after the twelve cube edges.
    for (const auto& f : faces) g.edges.push_back({1, f[0], f[2]});
    return g;
}

FobGeometry makeCylinder(int segments) {
    FobGeometry g;
    g.name = "cylinder";
    for (int ring = 0; ring < 2; ++ring) {
        for (int s = 0; s < segments; ++s) {
            const float a = 6.2831853f * float(s) / float(segments);
            g.vertices.push_back({std::cos(a), std::sin(a), float(ring), 1, 0, 0, 0});
        }
    }
    // Ring vertices fill 0 to 2*segments-1; the two cap centres follow at bottom and bottom+1.
    const int bottom = int(g.vertices.size());
    g.vertices.push_back({0, 0, 0, 1, 0, 0, 0});
    g.vertices.push_back({0, 0, 1, 1, 0, 0, 0});
    for (int s = 0; s < segments; ++s) {
        const int n = (s + 1) % segments;
        g.triangles.push_back(triangle(s, n, segments + n, 0, {}));
        g.triangles.push_back(triangle(s, segments + n, segments + s, 0, {}));
        // Caps use material 1 and the sides material 0.
        g.triangles.push_back(triangle(bottom, n, s, 1, {}));
        g.triangles.push_back(triangle(bottom + 1, segments + s, segments + n, 1, {}));
    }
    addEdges(g, 0);
    for (auto& e : g.edges) {
        // Only edges with both ends on one ring become hard: with 4 segments, 0-1 is a rim edge,
        // while side diagonals like 0-5 and cap spokes from bottom stay smooth.
        const bool rim = (e[1] < segments && e[2] < segments) || (e[1] >= segments && e[1] < bottom && e[2] >= segments &&
                                                                   e[2] < bottom);
        if (rim) e[0] = 0;
    }
    return g;
}

FobGeometry makeRandomMesh(uint32_t seed, int positions, int triangles, int materials) {
    std::mt19937 rng(seed);
    // Taken modulo n, so n must be positive.
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    FobGeometry g;
    g.name = "random";
    for (int i = 0; i < positions; ++i) {
        g.vertices.push_back({float(pick(5)), float(pick(5)), float(pick(5)), 1, 0, 0, 0});
    }
    g.uvSets.resize(2);
    for (auto& set : g.uvSets) {
        // Six entries per set, matching the pick(6) indices the triangles use.
        for (int i = 0; i < 6; ++i) set.push_back({float(pick(4)) / 4.0f, float(pick(4)) / 4.0f});
    }
    for (int t = 0; t < triangles; ++t) {
        FobTriangle tri = triangle(pick(positions), pick(positions), pick(positions), pick(materials),
                                   {{pick(6), pick(6), pick(6)}, {pick(6), pick(6), pick(6)}});
        // Each component is -1, 0 or 1, so a zero normal can occur.
        tri.normal = {float(pick(3) - 1), float(pick(3) - 1), float(pick(3) - 1)};
        g.triangles.push_back(tri);
    }
    addEdges(g, 0);
    // Keep a random part of the edges, with random flags, plus a few duplicates.
    std::vector<std::array<int32_t, 3>> kept;
    for (auto e : g.edges) {
        if (pick(5) == 0) continue;
        e[0] = pick(3) == 0 ? 0 : 1;
        kept.push_back(e);
        // The duplicate has its ends reversed and keeps the same flag.
        if (pick(10) == 0) kept.push_back({e[0], e[2], e[1]});
    }
    g.edges = kept;
    return g;
}

Geometry geometryFrom(const FobGeometry& r) {
    Geometry g;
    g.name = r.name;
    for (const auto& v : r.vertices) {
        g.positions.push_back({-v[0], -v[1], v[2]});
        g.colours.push_back({v[4], v[5], v[6], v[3]});
    }
    g.uvSetCount = int(std::min<size_t>(r.uvSets.size(), 2));
    for (int s = 0; s < g.uvSetCount; ++s) {
        for (const auto& uv : r.uvSets[size_t(s)]) g.uvCoordinates[s].insert(g.uvCoordinates[s].end(), {uv[0], 1 - uv[1]});
    }
    // Flag 0 in the raw edge means hard here.
    for (const auto& e : r.edges) g.edges.push_back({e[1], e[2], e[0] == 0});
    for (size_t t = 0; t < r.triangles.size(); ++t) {
        const FobTriangle& src = r.triangles[t];
        GeometryTriangle tri;
        for (int c = 0; c < 3; ++c) {
            tri.positions[c] = src.vertices[size_t(c)];
            // Triangles get -1 for any UV set the geometry does not keep.
            for (int s = 0; s < 2; ++s) tri.uv[s][c] = s < g.uvSetCount ? src.uv[size_t(s)][size_t(c)] : -1;
        }
        tri.material = src.material;
        tri.fileIndex = int32_t(t);
        g.triangles.push_back(tri);
        // Each call overwrites cullMode, so the value for the last triangle stays; with no
        // triangles it keeps its default.
        g.cullMode = MeshPreparation::computeTriangleVectors(g, g.triangles.back(), src.normal);
    }
    return g;
}
