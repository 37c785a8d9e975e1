// Splitting positions into shading vertices. Around each position the
// triangles fall into smooth groups: a triangle joins the oldest group whose
// first triangle its walk around the position reaches across soft edges (in
// either direction); otherwise it starts a group of its own. A walk crosses
// an edge to the triangle on its other side and leaves that triangle by its
// other edge at the position; it fails at a hard edge, an edge without a far
// triangle, a triangle without another edge there, or back at its start.
// Walks are bounded by the number of edges at the position, so tangled
// (non-manifold) edge lists end too.
//
// Look-ups are tables built once: each position's triangles (for the
// triangle holding a directed corner pair), each triangle's edges in edge-list order, each position's
// edges and triangles.
//
// Where the triangles around a position form a plain fan (each holds at most
// two edges there, no edge has the same triangle on both sides), the walks
// from a triangle reach exactly the triangles joined to it across soft
// two-sided edges: the groups are those joined sets, each made at its first
// triangle, found with one union-find pass. Only a tangled position walks
// (bounded by its valence squared).
#include <algorithm>
#include <unordered_map>

#include "core/ErrorLog.h"
#include "scene/MeshPreparation.h"

namespace {

uint64_t pairKey(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

// Compressed lists: items of list i are items[begin[i] .. begin[i + 1]).
struct Lists {
    std::vector<int32_t> begin;
    std::vector<int32_t> items;
    int32_t size(int i) const { return begin[size_t(i) + 1] - begin[size_t(i)]; }
    const int32_t* at(int i) const { return items.data() + begin[size_t(i)]; }
};

// Fills lists for count keys from (key, item) pairs given twice by visit: once
// to count, once to fill, in the same order each time.
template <class Visit>
Lists makeLists(int count, Visit visit) {
    Lists lists;
    lists.begin.assign(size_t(count) + 1, 0);
    visit([&](int32_t key, int32_t) { ++lists.begin[size_t(key) + 1]; });
    for (int i = 0; i < count; ++i) lists.begin[size_t(i) + 1] += lists.begin[size_t(i)];
    lists.items.resize(size_t(lists.begin[size_t(count)]));
    std::vector<int32_t> fill(lists.begin.begin(), lists.begin.end() - 1);
    visit([&](int32_t key, int32_t item) { lists.items[size_t(fill[size_t(key)]++)] = item; });
    return lists;
}

bool touches(const GeometryEdge& e, int32_t v) { return e.a == v || e.b == v; }

class ShadingSplitter {
public:
    explicit ShadingSplitter(Geometry& g) : g(g) {
        const int triangles = g.triangleCount();
        triangleEdges = makeLists(triangles, [&](auto add) {
            for (size_t e = 0; e < g.edges.size(); ++e) {
                const GeometryEdge& edge = g.edges[e];
                if (edge.side[0] >= 0) add(edge.side[0], int32_t(e));
                if (edge.side[1] >= 0 && edge.side[1] != edge.side[0]) add(edge.side[1], int32_t(e));
            }
        });
        edgesAtPosition = makeLists(g.vertexCount(), [&](auto add) {
            for (size_t e = 0; e < g.edges.size(); ++e) {
                add(g.edges[e].a, int32_t(e));
                if (g.edges[e].b != g.edges[e].a) add(g.edges[e].b, int32_t(e));
            }
        });
        trianglesAtPosition = makeLists(g.vertexCount(), [&](auto add) {
            for (int t = 0; t < triangles; ++t) {
                const int32_t* p = g.triangles[size_t(t)].positions;
                add(p[0], t);
                if (p[1] != p[0]) add(p[1], t);
                if (p[2] != p[0] && p[2] != p[1]) add(p[2], t);
            }
        });
        reached.assign(size_t(triangles), 0);
        localOf.assign(size_t(triangles), 0);
    }

    void run() {
        g.shadingVertices.clear();
        g.shadingVertices.reserve(size_t(g.triangleCount()) * 3 < g.positions.size() ? g.positions.size()
                                                                                       : size_t(g.triangleCount()) * 3);
        std::vector<int32_t> groupFirst;   // first triangle of each group at the current position
        std::vector<int32_t> groupVertex;  // its shading vertex
        for (int32_t v = 0; v < g.vertexCount(); ++v) {
            groupFirst.clear();
            groupVertex.clear();
            const int32_t* tris = trianglesAtPosition.at(v);
            const bool fan = joinFan(v);
            for (int32_t n = 0; n < trianglesAtPosition.size(v); ++n) {
                const int32_t t = tris[n];
                int32_t vertex = -1;
                if (fan) {
                    vertex = groupOfRoot[size_t(find(n))];
                } else {
                    ++stamp;
                    walk(t, v, 0);
                    walk(t, v, 1);
                    for (size_t k = 0; k < groupFirst.size() && vertex < 0; ++k) {
                        if (reached[size_t(groupFirst[k])] == stamp) vertex = groupVertex[k];
                    }
                }
                GeometryTriangle& tri = g.triangles[size_t(t)];
                if (vertex < 0) {
                    vertex = int32_t(g.shadingVertices.size());
                    ShadingVertex sv;
                    sv.position = v;
                    sv.normal = tri.normal;
                    sv.tangent = tri.tangent;
                    sv.binormal = tri.binormal;
                    g.shadingVertices.push_back(sv);
                    if (fan) {
                        groupOfRoot[size_t(find(n))] = vertex;
                    } else {
                        groupFirst.push_back(t);
                        groupVertex.push_back(vertex);
                    }
                } else {
                    ShadingVertex& sv = g.shadingVertices[size_t(vertex)];
                    sv.normal += tri.normal;
                    sv.tangent += tri.tangent;
                    sv.binormal += tri.binormal;
                }
                for (int c = 0; c < 3; ++c) {
                    if (tri.positions[c] == v) tri.shading[c] = vertex;
                }
            }
        }
        for (ShadingVertex& sv : g.shadingVertices) {
            sv.normal.normalise();
            sv.tangent.normalise();
            sv.binormal.normalise();
        }
    }

private:
    // For a plain fan at v: joins the triangles there (numbered by their
    // place in trianglesAtPosition) across soft two-sided edges and returns
    // true; false for a tangled position.
    bool joinFan(int32_t v) {
        const int32_t* tris = trianglesAtPosition.at(v);
        const int32_t count = trianglesAtPosition.size(v);
        for (int32_t n = 0; n < count; ++n) {
            const int32_t t = tris[n];
            localOf[size_t(t)] = n;
            int at = 0;
            const int32_t* edges = triangleEdges.at(t);
            for (int32_t k = 0; k < triangleEdges.size(t); ++k) at += touches(g.edges[size_t(edges[k])], v);
            if (at > 2) return false;
        }
        const int32_t* edges = edgesAtPosition.at(v);
        for (int32_t k = 0; k < edgesAtPosition.size(v); ++k) {
            const GeometryEdge& e = g.edges[size_t(edges[k])];
            if (e.side[0] >= 0 && e.side[0] == e.side[1]) return false;
        }
        parent.resize(size_t(count));
        groupOfRoot.assign(size_t(count), -1);
        for (int32_t n = 0; n < count; ++n) parent[size_t(n)] = n;
        for (int32_t k = 0; k < edgesAtPosition.size(v); ++k) {
            const GeometryEdge& e = g.edges[size_t(edges[k])];
            if (e.hard || e.side[0] < 0 || e.side[1] < 0) continue;
            const int32_t a = find(localOf[size_t(e.side[0])]);
            const int32_t b = find(localOf[size_t(e.side[1])]);
            if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
        }
        return true;
    }

    int32_t find(int32_t n) {
        while (parent[size_t(n)] != n) {
            parent[size_t(n)] = parent[size_t(parent[size_t(n)])];
            n = parent[size_t(n)];
        }
        return n;
    }

    // The which-th edge (0 or 1) of triangle t at v in edge-list order, or
    // with skip >= 0 the first such edge other than skip; -1 when none.
    int32_t edgeAt(int32_t t, int32_t v, int which, int32_t skip) const {
        const int32_t* edges = triangleEdges.at(t);
        for (int32_t n = 0; n < triangleEdges.size(t); ++n) {
            const int32_t e = edges[n];
            if (!touches(g.edges[size_t(e)], v) || e == skip) continue;
            if (which-- == 0) return e;
        }
        return -1;
    }

    // Stamps every triangle the walk from start around v reaches.
    void walk(int32_t start, int32_t v, int direction) {
        int32_t edge = edgeAt(start, v, direction, -1);
        int32_t current = start;
        for (int32_t steps = 0; edge >= 0 && steps < edgesAtPosition.size(v); ++steps) {
            const GeometryEdge& e = g.edges[size_t(edge)];
            if (e.hard) return;
            const int32_t next = e.side[0] == current ? e.side[1] : e.side[0];
            if (next < 0 || next == start) return;
            reached[size_t(next)] = stamp;
            current = next;
            edge = edgeAt(current, v, 0, edge);
        }
    }

    Geometry& g;
    Lists triangleEdges;
    Lists trianglesAtPosition;
    Lists edgesAtPosition;
    std::vector<uint32_t> reached;
    std::vector<int32_t> localOf;      // a triangle's place among those at the current position
    std::vector<int32_t> parent;       // union-find over those places
    std::vector<int32_t> groupOfRoot;  // shading vertex of each joined set, -1 before its first triangle
    uint32_t stamp = 0;
};

}  // namespace

void MeshPreparation::findEdgeSides(Geometry& g) {
    // The triangles at each position, in triangle order: the last one at a
    // (or b) holding a -> b is the side. The position with fewer triangles is searched.
    constexpr int32_t kScanLimit = 48;
    const int positions = g.vertexCount();
    Lists from = makeLists(positions, [&](auto add) {
        for (int32_t t = 0; t < g.triangleCount(); ++t) {
            const int32_t* p = g.triangles[size_t(t)].positions;
            for (int c = 0; c < 3; ++c) add(p[c], t);
        }
    });
    // Between two busy positions (rare: fan centres meeting) a hash of all
    // directed pairs, built on first need, keeps the look-up constant.
    std::unordered_map<uint64_t, int32_t> pairs;
    auto last = [&](int32_t a, int32_t b) {
        const int32_t at = from.size(a) <= from.size(b) ? a : b;
        if (from.size(at) > kScanLimit) {
            if (pairs.empty()) {
                pairs.reserve(g.triangles.size() * 3);
                for (int32_t t = 0; t < g.triangleCount(); ++t) {
                    const int32_t* p = g.triangles[size_t(t)].positions;
                    for (int c = 0; c < 3; ++c) pairs[pairKey(p[c], p[(c + 1) % 3])] = t;
                }
            }
            const auto found = pairs.find(pairKey(a, b));
            return found == pairs.end() ? int32_t(-1) : found->second;
        }
        for (int32_t k = from.size(at) - 1; k >= 0; --k) {
            const int32_t t = from.at(at)[k];
            const int32_t* p = g.triangles[size_t(t)].positions;
            for (int c = 0; c < 3; ++c) {
                if (p[c] == a && p[(c + 1) % 3] == b) return t;
            }
        }
        return int32_t(-1);
    };
    g.hardEdgeCount = 0;
    for (GeometryEdge& e : g.edges) {
        e.side[0] = last(e.a, e.b);
        e.side[1] = last(e.b, e.a);
        if (e.hard) ++g.hardEdgeCount;
    }
}

void MeshPreparation::buildShadingVertices(Geometry& g) {
    logMessage(g_errorLog, "hardshaded Edges: %d", g.hardEdgeCount);
    ShadingSplitter(g).run();
}
