// Strips and the vertex-cache order against the plain rules, and the rules'
// own edge cases.
#include "scene/StripBuilder.h"

#include <gtest/gtest.h>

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

std::vector<int32_t> indicesOf(const FobGeometry& g) {
    std::vector<int32_t> out;
    for (const FobTriangle& t : g.triangles) out.insert(out.end(), t.vertices.begin(), t.vertices.end());
    return out;
}

std::vector<std::vector<int32_t>> lists() {
    std::vector<std::vector<int32_t>> out = {indicesOf(makeGrid(12, 9, 0)), indicesOf(makeGrid(40, 3, 0)),
                                             indicesOf(makeCube(true)), indicesOf(makeCylinder(30))};
    std::mt19937 rng(7);
    for (int n = 0; n < 30; ++n) {
        // Random lists over few vertices: shared edges, fans and duplicates.
        std::vector<int32_t> list;
        const int vertices = 4 + n % 12;
        for (int i = 0; i < 3 * (6 + n * 3); ++i) list.push_back(int32_t(rng() % uint32_t(vertices)));
        out.push_back(list);
    }
    return out;
}

std::vector<int32_t> stripsOf(const std::vector<int32_t>& list) {
    std::vector<int32_t> out;
    StripBuilder(list.data(), int(list.size() / 3)).appendCommands(out);
    return out;
}

TEST(StripBuilder, MatchesThePlainRules) {
    LogCapture log;
    for (const auto& list : lists()) ASSERT_EQ(stripsOf(list), plain::stripCommands(list)) << list.size();
}

TEST(StripBuilder, GridRowsBecomeStripsCutIntoPieces) {
    LogCapture log;
    const std::vector<int32_t> list = indicesOf(makeGrid(40, 1, 0));  // 80 triangles in one row
    StripBuilder builder(list.data(), 80);
    ASSERT_GE(builder.pieceCount(), 2);
    EXPECT_EQ(builder.piece(0).size(), 64u);
    // The first strip covers the whole row: 82 indices, pieces of 64 and 20 sharing two.
    EXPECT_EQ(builder.piece(1).size(), 20u);
    EXPECT_TRUE(builder.remainder().empty());
}

TEST(StripBuilder, SmallListsStayOneRemainderList) {
    LogCapture log;
    const std::vector<int32_t> list = indicesOf(makeGrid(5, 1, 0));  // 10 triangles but fed 5
    std::vector<int32_t> five(list.begin(), list.begin() + 15);
    std::vector<int32_t> out = stripsOf(five);
    std::vector<int32_t> expected = {kOpDrawTriangleList, 15};
    expected.insert(expected.end(), five.begin(), five.end());
    EXPECT_EQ(out, expected);
}

TEST(StripBuilder, StripsKeepTheWindingOfTheirTriangles) {
    LogCapture log;
    const std::vector<int32_t> list = indicesOf(makeGrid(10, 4, 0));
    StripBuilder builder(list.data(), int(list.size() / 3));
    std::set<std::array<int32_t, 3>> wound;  // each triangle in its three rotations
    for (size_t t = 0; t < list.size(); t += 3) {
        for (int r = 0; r < 3; ++r) wound.insert({list[t + size_t(r)], list[t + size_t(r + 1) % 3], list[t + size_t(r + 2) % 3]});
    }
    for (int p = 0; p < builder.pieceCount(); ++p) {
        const auto& s = builder.piece(p);
        for (size_t k = 0; k + 2 < s.size(); ++k) {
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
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 3), std::vector<int32_t>(list.begin(), list.begin() + 3));
    }
}

TEST(VertexCacheOrder, RewriteKeepsTheOtherCommands) {
    const std::vector<int32_t> list = {kOpSetMaterial, 3, kOpSetTexture1, -1, 99, kOpDrawTriangleList, 6,
                                       0, 1, 2, 5, 6, 7, kOpEnd, 1234};
    const std::vector<int32_t> out = MeshPreparation::rewriteDrawLists(list, false);
    EXPECT_EQ(out, (std::vector<int32_t>{kOpSetMaterial, 3, kOpSetTexture1, -1, 99, kOpDrawTriangleList, 6, 0, 1, 2, 5,
                                         6, 7, kOpEnd}));
}

}  // namespace
