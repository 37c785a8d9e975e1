/*
 * Literal, quadratic forms of the mesh preparation steps, used as the reference the fast steps
 * must match. Shading vertices come from recomputing both sides of every listed edge. Then, per
 * position, triangles are joined when they reach each other around it across soft listed edges.
 * Render vertices are the distinct {position, shading, uv0, uv1} corners in first-seen order.
 * cacheOrder greedily picks triangles against a recency cache. stripCommands takes the longest
 * trial strip round by round, cuts strips into pieces, orders them by shared vertices and lists
 * the leftovers.
 */
#include "PlainMeshRules.h"

#include <algorithm>
#include <set>

namespace plain {

namespace {

// True when t runs from a to b in its winding, in any corner rotation. The reverse direction, b to
// a, does not count.
bool holds(const GeometryTriangle& t, int32_t a, int32_t b) {
    for (int c = 0; c < 3; ++c) {
        if (t.positions[c] == a && t.positions[(c + 1) % 3] == b) return true;
    }
    return false;
}

bool contains(const GeometryTriangle& t, int32_t v) {
    return t.positions[0] == v || t.positions[1] == v || t.positions[2] == v;
}

bool touches(const GeometryEdge& e, int32_t v) { return e.a == v || e.b == v; }

// The which-th edge of t at v in edge-list order, skipping skip.
int edgeOf(const Geometry& g, int t, int32_t v, int which, int skip) {
    // Triangles are matched only through the side indices the edges already hold, so the sides
    // must be filled first. The result is -1 when t has fewer than which + 1 such edges at v.
    for (size_t e = 0; e < g.edges.size(); ++e) {
        const GeometryEdge& edge = g.edges[e];
        if ((edge.side[0] != t && edge.side[1] != t) || !touches(edge, v) || int(e) == skip) continue;
        if (which-- == 0) return int(e);
    }
    return -1;
}

// Walks around position v from start, leaving by start's edge number direction (0 or 1). It
// reports whether target is met before a hard edge, an open side or a return to start.
bool reaches(const Geometry& g, int start, int target, int32_t v, int direction) {
    int limit = 0;
    // The number of edges at v bounds the steps, so a walk that never meets start again still
    // ends.
    for (const GeometryEdge& e : g.edges) limit += touches(e, v) ? 1 : 0;
    int edge = edgeOf(g, start, v, direction, -1);
    int current = start;
    for (int steps = 0; edge >= 0 && steps < limit; ++steps) {
        const GeometryEdge& e = g.edges[size_t(edge)];
        if (e.hard) return false;
        const int next = e.side[0] == current ? e.side[1] : e.side[0];
        // next < 0 is an edge with one side only, the border of an open fan. Coming back to start
        // means the whole ring was walked without meeting target.
        if (next < 0 || next == start) return false;
        if (next == target) return true;
        current = next;
        // Skipping the edge just crossed makes the walk go on around v instead of stepping back.
        edge = edgeOf(g, current, v, 0, edge);
    }
    return false;
}

}  // namespace

void buildShadingVertices(Geometry& g) {
    // side[0] is the triangle running a to b and side[1] the one running b to a. With several
    // candidates the last in triangle order wins. An edge that no triangle holds keeps -1 on both
    // sides.
    for (GeometryEdge& e : g.edges) {
        e.side[0] = e.side[1] = -1;
        for (int t = 0; t < g.triangleCount(); ++t) {
            if (holds(g.triangles[size_t(t)], e.a, e.b)) e.side[0] = t;
            if (holds(g.triangles[size_t(t)], e.b, e.a)) e.side[1] = t;
        }
    }
    g.shadingVertices.clear();
    for (int32_t v = 0; v < g.vertexCount(); ++v) {
        // Triangles at v are taken in triangle order, so each group's first triangle is its
        // lowest-numbered member. A triangle joins the first group it can reach.
        std::vector<std::pair<int, int>> groups;  // first triangle, shading vertex
        for (int t = 0; t < g.triangleCount(); ++t) {
            GeometryTriangle& tri = g.triangles[size_t(t)];
            if (!contains(tri, v)) continue;
            int vertex = -1;
            for (const auto& [first, sv] : groups) {
                // Both start edges are tried because a walk stops at an open side. At a corner on
                // a border, only one direction may lead to the group.
                if (reaches(g, t, first, v, 0) || reaches(g, t, first, v, 1)) {
                    vertex = sv;
                    break;
                }
            }
            if (vertex < 0) {
                vertex = int(g.shadingVertices.size());
                ShadingVertex sv;
                sv.position = v;
                g.shadingVertices.push_back(sv);
                groups.emplace_back(t, vertex);
            }
            ShadingVertex& sv = g.shadingVertices[size_t(vertex)];
            // The plain sums of triangle vectors, added in triangle order, are normalised only
            // after all triangles are in.
            sv.normal += tri.normal;
            sv.tangent += tri.tangent;
            sv.binormal += tri.binormal;
            // A triangle with v at two corners sets both corners to the same shading vertex but
            // adds its vectors once.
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

// Each pass takes the material of triangles[i] and swaps every later triangle of it into the next
// fill slot, then goes on after the group. Materials thus appear in first-seen order, while
// displaced triangles change order among themselves.
void groupByMaterial(std::vector<GeometryTriangle>& triangles) {
    size_t i = 0;
    while (i < triangles.size()) {
        const int32_t m = triangles[i].material;
        size_t fill = i + 1;
        for (size_t j = i + 1; j < triangles.size(); ++j) {
            if (triangles[j].material == m) std::swap(triangles[fill++], triangles[j]);
        }
        i = fill;
    }
}

std::vector<std::array<int32_t, 4>> buildRenderVertices(Geometry& g) {
    std::vector<std::array<int32_t, 4>> keys;
    for (GeometryTriangle& tri : g.triangles) {
        for (int c = 0; c < 3; ++c) {
            const std::array<int32_t, 4> key{tri.positions[c], tri.shading[c], tri.uv[0][c], tri.uv[1][c]};
            // Indices are assigned in the order keys are first met, so triangle order decides the
            // numbering. The search is linear over all keys so far.
            auto found = std::find(keys.begin(), keys.end(), key);
            if (found == keys.end()) found = keys.insert(keys.end(), key);
            tri.render[c] = int32_t(found - keys.begin());
        }
    }
    return keys;
}

std::vector<int32_t> cacheOrder(const std::vector<int32_t>& indices) {
    const size_t n = indices.size() / 3;
    std::vector<bool> emitted(n, false);
    std::vector<int32_t> cache, out;
    for (size_t step = 0; step < n; ++step) {
        // A triangle scores one per cache entry equal to any of its corners. Ties go to the lowest
        // index, and with an empty cache the first unemitted triangle wins.
        int best = -1, bestScore = -1;
        for (size_t t = 0; t < n; ++t) {
            if (emitted[t]) continue;
            int score = 0;
            for (int32_t entry : cache) {
                if (entry == indices[3 * t] || entry == indices[3 * t + 1] || entry == indices[3 * t + 2]) ++score;
            }
            if (score > bestScore) {
                best = int(t);
                bestScore = score;
            }
        }
        emitted[size_t(best)] = true;
        const int32_t* c = &indices[3 * size_t(best)];
        out.insert(out.end(), c, c + 3);
        std::vector<int32_t> kept;
        for (int32_t entry : cache) {
            if (entry != c[0] && entry != c[1] && entry != c[2]) kept.push_back(entry);
        }
        // The emitted triangle's corners move to the back. Of the older entries only the newest 13
        // stay, so the cache holds at most 13 + 3 = 16 entries.
        if (kept.size() > 13) kept.erase(kept.begin(), kept.end() - 13);
        kept.insert(kept.end(), c, c + 3);
        cache = kept;
    }
    return out;
}

namespace {

struct Strips {
    struct Tri {
        int32_t v[3];
        int edges[3] = {-1, -1, -1};
        bool used = false;
    };
    struct Edge {
        int32_t a, b;
        int first, second;
    };
    std::vector<Tri> tris;
    std::vector<Edge> edges;
    // For each triangle and corner, this holds the strip length at which a trial in the current
    // round last entered it. A value of 3 marks a start.
    std::vector<int> marks;  // per triangle and start corner

    // Fills the first free edge slot. Once all three are taken, the third slot is overwritten by
    // each later edge.
    static void slot(Tri& t, int e) {
        for (int& s : t.edges) {
            if (s == -1) {
                s = e;
                return;
            }
        }
        t.edges[2] = e;
    }

    explicit Strips(const std::vector<int32_t>& indices) {
        tris.resize(indices.size() / 3);
        for (size_t t = 0; t < tris.size(); ++t) {
            for (int c = 0; c < 3; ++c) tris[t].v[c] = indices[3 * t + size_t(c)];
        }
        marks.assign(tris.size() * 3, 0);
        for (size_t t = 0; t < tris.size(); ++t) {
            Tri& tri = tris[t];
            bool matched[3] = {false, false, false};
            for (int k = 0; k < 3; ++k) {
                const int32_t a = tri.v[k], b = tri.v[(k + 1) % 3];
                const size_t recorded = edges.size();
                // Only edges of earlier triangles are searched, so a match makes t the edge's
                // second side. An edge held by three or more triangles keeps the latest as second.
                for (size_t e = 0; e < recorded; ++e) {
                    if ((edges[e].a == a && edges[e].b == b) || (edges[e].a == b && edges[e].b == a)) {
                        edges[e].second = int(t);
                        slot(tri, int(e));
                        matched[k] = true;
                    }
                }
            }
            for (int k = 0; k < 3; ++k) {
                if (matched[k]) continue;
                edges.push_back({tri.v[k], tri.v[(k + 1) % 3], int(t), -1});
                slot(tri, int(edges.size()) - 1);
            }
        }
    }

    // Walk on tris (the caller restores used flags for trials).
    std::vector<int32_t> walk(int t, int s, bool useMarks) {
        std::vector<int32_t> strip;
        // A start corner already reached in this round returns an empty strip, so that trial
        // counts as length 0.
        if (useMarks && marks[size_t(t) * 3 + size_t(s)] >= 3) return {};
        if (useMarks) marks[size_t(t) * 3 + size_t(s)] = 3;
        for (int c = 0; c < 3; ++c) strip.push_back(tris[size_t(t)].v[(s + c) % 3]);
        tris[size_t(t)].used = true;
        for (;;) {
            const size_t L = strip.size();
            // A strip alternates winding, so the shared edge is read in opposite order on odd and
            // even lengths. For strip v0 v1 v2, the next triangle must run from v2 to v1.
            const int32_t a = (L % 2) ? strip[L - 1] : strip[L - 2];
            const int32_t b = (L % 2) ? strip[L - 2] : strip[L - 1];
            int next = -1, corner = 0;
            for (int e : tris[size_t(t)].edges) {
                if (e < 0 || next >= 0) continue;
                int cand = edges[size_t(e)].first;
                if (cand == -1 || cand == t) cand = edges[size_t(e)].second;
                if (cand == -1 || cand == t || tris[size_t(cand)].used) continue;
                for (int q = 0; q < 3 && next < 0; ++q) {
                    if (tris[size_t(cand)].v[q] == a && tris[size_t(cand)].v[(q + 1) % 3] == b) {
                        next = cand;
                        corner = q;
                    }
                }
            }
            if (next < 0) return strip;
            const int step = int(L) + 1;
            if (useMarks) {
                int& mark = marks[size_t(next) * 3 + size_t(corner)];
                // Entering a triangle corner that an earlier trial of this round entered at the
                // same or a greater length empties this trial, so it cannot become the best.
                if (mark >= step) return {};
                mark = step;
            }
            strip.push_back(tris[size_t(next)].v[(corner + 2) % 3]);
            tris[size_t(next)].used = true;
            t = next;
        }
    }
};

}  // namespace

std::vector<int32_t> stripCommands(const std::vector<int32_t>& indices) {
    Strips s(indices);
    std::vector<std::vector<int32_t>> strips;
    for (;;) {
        // Marks last one round. Each round tries every unused triangle and start corner.
        std::fill(s.marks.begin(), s.marks.end(), 0);
        size_t best = 0;
        int bestT = -1, bestS = 0;
        for (size_t t = 0; t < s.tris.size(); ++t) {
            if (s.tris[t].used) continue;
            for (int c = 0; c < 3; ++c) {
                std::vector<bool> saved;
                // Trial walks set used flags, and restoring them keeps each trial from affecting
                // the next.
                for (const auto& tri : s.tris) saved.push_back(tri.used);
                const size_t length = s.walk(int(t), c, true).size();
                for (size_t k = 0; k < s.tris.size(); ++k) s.tris[k].used = saved[k];
                if (length > best) {
                    best = length;
                    bestT = int(t);
                    bestS = c;
                }
            }
        }
        // Lengths are vertex counts, so a best strip under 8 vertices (6 triangles) ends the
        // search. The unmarked walk then commits the chosen strip's used flags.
        if (best < 8) break;
        std::fill(s.marks.begin(), s.marks.end(), 0);
        strips.push_back(s.walk(bestT, bestS, false));
    }
    std::vector<int32_t> rest;
    for (const auto& tri : s.tris) {
        if (!tri.used) rest.insert(rest.end(), tri.v, tri.v + 3);
    }
    std::vector<std::vector<int32_t>> pieces;
    for (const auto& strip : strips) {
        const int L = int(strip.size());
        // Pieces hold at most 64 vertices and start 62 apart, repeating the two vertices of the
        // shared edge. Since 62 is even, each piece starts with the strip's first winding. For 100
        // vertices: 97 / 62 + 1 = 2 pieces, [0, 64) and [62, 100).
        for (int j = 0; j < (L - 3) / 62 + 1; ++j) {
            const int size = std::min(64, L - j * 62);
            if (size > 2) pieces.emplace_back(strip.begin() + j * 62, strip.begin() + j * 62 + size);
        }
    }
    std::vector<int32_t> out;
    std::vector<bool> placed(pieces.size(), false);
    int last = -1;
    for (size_t n = 0; n < pieces.size(); ++n) {
        // Piece 0 is placed first. Each next piece is the unplaced one sharing the most distinct
        // vertices with the last placed, with ties going to the lowest index.
        int pick = 0;
        if (last >= 0) {
            int bestShared = -1;
            const std::set<int32_t> lastSet(pieces[size_t(last)].begin(), pieces[size_t(last)].end());
            for (size_t p = 0; p < pieces.size(); ++p) {
                if (placed[p]) continue;
                const std::set<int32_t> mine(pieces[p].begin(), pieces[p].end());
                int shared = 0;
                for (int32_t v : mine) shared += int(lastSet.count(v));
                if (shared > bestShared) {
                    bestShared = shared;
                    pick = int(p);
                }
            }
        }
        placed[size_t(pick)] = true;
        last = pick;
        out.insert(out.end(), {kOpDrawTriangleStrip, int32_t(pieces[size_t(pick)].size())});
        out.insert(out.end(), pieces[size_t(pick)].begin(), pieces[size_t(pick)].end());
    }
    // Leftover triangles form one list whose count is its number of indices. It is written only
    // when at least one triangle is left.
    if (rest.size() > 2) {
        out.insert(out.end(), {kOpDrawTriangleList, int32_t(rest.size())});
        out.insert(out.end(), rest.begin(), rest.end());
    }
    return out;
}

}  // namespace plain
