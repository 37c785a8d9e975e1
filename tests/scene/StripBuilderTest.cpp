// Strips and the vertex-cache order against the plain rules, and the rules'
// own edge cases.
#include "scene/StripBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

#include "MeshFixtures.h"
#include "PlainMeshRules.h"
#include "scene/MeshPreparation.h"
#include "scene/VertexCacheOrder.h"
#include "support/LogCapture.h"

namespace {

// Flattens the geometry's triangles into a plain index list, three indices per triangle in stored
// order.
std::vector<int32_t> indicesOf(const FobGeometry& g) {
    std::vector<int32_t> out;
    for (const FobTriangle& t : g.triangles) out.insert(out.end(), t.vertices.begin(), t.vertices.end());
    return out;
}

// The shared corpus for both the strip and cache tests: two grids, a cube, a cylinder, a grid with
// far-apart index values, and 30 random lists.
std::vector<std::vector<int32_t>> lists() {
    std::vector<std::vector<int32_t>> out = {indicesOf(makeGrid(12, 9, 0)), indicesOf(makeGrid(40, 3, 0)),
                                             indicesOf(makeCube(true)), indicesOf(makeCylinder(30))};
    // Vertex values spread over nearly the whole int32 range.
    std::vector<int32_t> sparse = indicesOf(makeGrid(12, 9, 0));
    // Computed in int64 because the product overflows int32 before the offset is subtracted: index
    // 100 gives 100 × 30000000 = 3000000000, and subtracting 2000000000 leaves 1000000000.
    for (int32_t& v : sparse) v = int32_t(int64_t(v) * 30000000 - 2000000000);
    out.push_back(sparse);
    // A fixed seed gives the same lists on every run, so a failing list can be reproduced.
    std::mt19937 rng(7);
    for (int n = 0; n < 30; ++n) {
        // Random lists over few vertices: shared edges, fans and duplicates.
        std::vector<int32_t> list;
        // n = 0 gives 4 vertices and 6 triangles; n = 29 gives 4 + 29 % 12 = 9 vertices and 6 + 87
        // = 93 triangles.
        const int vertices = 4 + n % 12;
        for (int i = 0; i < 3 * (6 + n * 3); ++i) list.push_back(int32_t(rng() % uint32_t(vertices)));
        out.push_back(list);
    }
    return out;
}

// Only whole triangles are passed (the division by 3 truncates), and the builder appends its
// command stream to out.
std::vector<int32_t> stripsOf(const std::vector<int32_t>& list) {
    std::vector<int32_t> out;
    StripBuilder(list.data(), int(list.size() / 3)).appendCommands(out);
    return out;
}

TEST(StripBuilder, MatchesThePlainRules) {
    LogCapture log;
    // Each list must give exactly the command stream of the plain reference rules; the list size
    // in the message tells which list failed.
    for (const auto& list : lists()) ASSERT_EQ(stripsOf(list), plain::stripCommands(list)) << list.size();
}

// A w x h quad grid as an index list, closed into a tube (wrapX) or a torus
// (wrapX and wrapY), then damaged the way exported meshes are: triangles
// dropped, flipped, rotated to another start corner, shuffled, or fins (a
// third triangle on an edge) and duplicates added; seams give quads vertices
// of their own, as hard edges and UV seams split render vertices.
struct Damage {
    // With wrapX or wrapY set, the last column or row is joined back to the first.
    bool wrapX = false, wrapY = false;
    // Percentages out of 100, rolled per triangle from the seeded generator.
    int dropPercent = 0, flipPercent = 0, finPercent = 0;
    bool rotate = false, shuffle = false;
    // Rolled per quad rather than per triangle.
    int seamPercent = 0;
};

// Each quad a, b, c, e becomes the triangles (a, b, c) and (a, c, e), so both share the diagonal a
// to c.
std::vector<int32_t> quadMesh(int w, int h, const Damage& d, uint32_t seed) {
    std::mt19937 rng(seed);
    // Wrapping drops the extra column or row, so at() folds the index back to 0: with w = 3 and
    // wrapX, columns is 3 and at(3, y) equals at(0, y), closing the ring.
    const int columns = d.wrapX ? w : w + 1, rows = d.wrapY ? h : h + 1;
    auto at = [&](int x, int y) { return int32_t((y % rows) * columns + x % columns); };
    std::vector<std::array<int32_t, 3>> tris;
    // Seam and fin vertices are numbered from columns × rows upward, so they never coincide with a
    // grid vertex.
    int32_t extra = int32_t(columns * rows);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int32_t a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), e = at(x, y + 1);
            // A seam always gives the quad new a and c vertices, and new b and e vertices each
            // half the time; its two triangles still share their diagonal but lose edges shared
            // with their neighbours.
            if (d.seamPercent > 0 && int(rng() % 100) < d.seamPercent) {
                a = extra++;
                c = extra++;
                if (rng() % 2) b = extra++;
                if (rng() % 2) e = extra++;
            }
            tris.push_back({a, b, c});
            tris.push_back({a, c, e});
        }
    }
    std::vector<std::array<int32_t, 3>> out;
    for (auto t : tris) {
        // The drop, flip and fin rolls are drawn even at 0 percent, and a fin or rotation draws
        // more. Changing this order changes which mesh a given seed produces.
        if (int(rng() % 100) < d.dropPercent) continue;
        if (int(rng() % 100) < d.flipPercent) std::swap(t[1], t[2]);
        if (d.rotate) std::rotate(t.begin(), t.begin() + rng() % 3, t.end());
        out.push_back(t);
        // A fin is either the triangle (t1, t0, new vertex), which runs along the edge t0 to t1 in
        // the opposite direction, or an exact duplicate of t.
        if (int(rng() % 100) < d.finPercent) out.push_back(rng() % 2 ? std::array<int32_t, 3>{t[1], t[0], extra++} : t);
    }
    // The shuffle comes last, so it reorders the triangles that are already damaged.
    if (d.shuffle) std::shuffle(out.begin(), out.end(), rng);
    std::vector<int32_t> list;
    for (const auto& t : out) list.insert(list.end(), t.begin(), t.end());
    return list;
}

TEST(StripBuilder, MatchesThePlainRulesOnLargerDamagedMeshes) {
    LogCapture log;
    struct Case {
        const char* name;
        int w, h;
        Damage damage;
    };
    // The Damage fields are set by position: wrapX, wrapY, drop, flip, fin, rotate, shuffle, seam.
    const Case cases[] = {
        {"grid", 20, 14, {}},
        {"long grid", 60, 4, {}},
        {"tall grid", 4, 45, {}},
        {"tall tube", 5, 40, {true, false}},
        {"tall shuffled grid", 6, 36, {false, false, 0, 0, 0, false, true}},
        {"tall torus with holes", 5, 30, {true, true, 5, 0, 0, true, false}},
        {"tall grid with fins", 6, 30, {false, false, 0, 0, 5, false, true}},
        {"tube", 16, 12, {true, false}},
        {"thin ring", 40, 1, {true, false}},
        {"ring of three", 3, 1, {true, false}},
        {"torus", 14, 10, {true, true}},
        {"small torus", 4, 3, {true, true}},
        {"shuffled rotated grid", 18, 12, {false, false, 0, 0, 0, true, true}},
        {"shuffled torus", 12, 9, {true, true, 0, 0, 0, true, true}},
        {"grid with holes", 20, 14, {false, false, 12, 0, 0, true, false}},
        {"tube with holes", 16, 12, {true, false, 8, 0, 0, false, true}},
        {"flipped triangles", 18, 12, {false, false, 0, 10, 0, true, false}},
        {"torus with holes and flips", 14, 10, {true, true, 6, 6, 0, true, true}},
        {"fins and duplicates", 16, 10, {false, false, 3, 0, 4, true, false}},
        {"grid with seams", 24, 16, {false, false, 0, 0, 0, false, false, 8}},
        {"wide grid with seams and holes", 40, 12, {false, false, 3, 0, 0, false, false, 12}},
        {"torus with seams", 20, 14, {true, true, 0, 0, 0, true, false, 5}},
        {"narrow tube with seams", 5, 8, {true, false, 0, 0, 0, false, false, 6}},
    };
    for (const Case& c : cases) {
        // Three seeds per case, each giving a different damaged mesh of the same shape.
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            const std::vector<int32_t> list = quadMesh(c.w, c.h, c.damage, seed);
            ASSERT_EQ(stripsOf(list), plain::stripCommands(list)) << c.name << " seed " << seed;
        }
    }
}

TEST(StripBuilder, GridRowsBecomeStripsCutIntoPieces) {
    LogCapture log;
    const std::vector<int32_t> list = indicesOf(makeGrid(40, 1, 0));  // 80 triangles in one row
    StripBuilder builder(list.data(), 80);
    // Pieces and the remainder are read straight from the builder after construction, without
    // appendCommands.
    ASSERT_GE(builder.pieceCount(), 2);
    EXPECT_EQ(builder.piece(0).size(), 64u);
    // The first strip covers the whole row: 82 indices, pieces of 64 and 20 sharing two.
    EXPECT_EQ(builder.piece(1).size(), 20u);
    // Every triangle of the row went into the strip, so no triangle is left for a plain list.
    EXPECT_TRUE(builder.remainder().empty());
}

TEST(StripBuilder, SmallListsStayOneRemainderList) {
    LogCapture log;
    const std::vector<int32_t> list = indicesOf(makeGrid(5, 1, 0));  // 10 triangles but fed 5
    // The first 15 indices are the first five triangles.
    std::vector<int32_t> five(list.begin(), list.begin() + 15);
    std::vector<int32_t> out = stripsOf(five);
    // The expected stream is a single triangle-list command with count 15, followed by the indices
    // unchanged and in order; no strip is made from these five triangles.
    std::vector<int32_t> expected = {kOpDrawTriangleList, 15};
    expected.insert(expected.end(), five.begin(), five.end());
    EXPECT_EQ(out, expected);
}

TEST(StripBuilder, StripsKeepTheWindingOfTheirTriangles) {
    LogCapture log;
    const std::vector<int32_t> list = indicesOf(makeGrid(10, 4, 0));
    StripBuilder builder(list.data(), int(list.size() / 3));
    // Storing every rotation lets a strip triangle match whichever corner it starts at, while a
    // reversed winding matches none of them.
    std::set<std::array<int32_t, 3>> wound;  // each triangle in its three rotations
    for (size_t t = 0; t < list.size(); t += 3) {
        for (int r = 0; r < 3; ++r) wound.insert({list[t + size_t(r)], list[t + size_t(r + 1) % 3], list[t + size_t(r + 2) % 3]});
    }
    for (int p = 0; p < builder.pieceCount(); ++p) {
        const auto& s = builder.piece(p);
        for (size_t k = 0; k + 2 < s.size(); ++k) {
            // At odd positions the first two indices are swapped to restore the winding: strip 0,
            // 1, 2, 3 gives (0, 1, 2) and then (2, 1, 3).
            const std::array<int32_t, 3> tri = k % 2 ? std::array<int32_t, 3>{s[k + 1], s[k], s[k + 2]}
                                                     : std::array<int32_t, 3>{s[k], s[k + 1], s[k + 2]};
            EXPECT_TRUE(wound.count(tri)) << "piece " << p << " triangle " << k;
        }
    }
}

TEST(VertexCacheOrder, MatchesThePlainRule) {
    for (const auto& list : lists()) {
        std::vector<int32_t> out(list.size());
        VertexCacheOrder::reorder(list.data(), int(list.size() / 3), out.data());
        ASSERT_EQ(out, plain::cacheOrder(list));
        // The reordered list keeps the first triangle of the input in first place.
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 3), std::vector<int32_t>(list.begin(), list.begin() + 3));
    }
}

// Larger meshes, where many triangles wait on the cached vertices at once
// and the cache holds duplicates (fins, repeated triangles).
TEST(VertexCacheOrder, MatchesThePlainRuleOnLargerDamagedMeshes) {
    // Four kinds of damage: none; a torus; holes and flips with rotation and shuffle; holes and
    // fins with rotation.
    const Damage damages[] = {{}, {true, true}, {false, false, 10, 10, 0, true, true}, {false, false, 3, 0, 6, true, false}};
    for (const Damage& damage : damages) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            const std::vector<int32_t> list = quadMesh(24, 17, damage, seed);
            std::vector<int32_t> out(list.size());
            VertexCacheOrder::reorder(list.data(), int(list.size() / 3), out.data());
            ASSERT_EQ(out, plain::cacheOrder(list)) << "seed " << seed;
        }
    }
}

TEST(VertexCacheOrder, RewriteKeepsTheOtherCommands) {
    const std::vector<int32_t> list = {kOpSetMaterial, 3, kOpSetTexture1, -1, 99, kOpDrawTriangleList, 6,
                                       0, 1, 2, 5, 6, 7, kOpEnd, 1234};
    // Everything up to and including kOpEnd comes back unchanged, with both triangles in their
    // order, and the 1234 after kOpEnd is not copied.
    const std::vector<int32_t> out = MeshPreparation::rewriteDrawLists(list, false);
    EXPECT_EQ(out, (std::vector<int32_t>{kOpSetMaterial, 3, kOpSetTexture1, -1, 99, kOpDrawTriangleList, 6, 0, 1, 2, 5,
                                         6, 7, kOpEnd}));
}

}  // namespace
