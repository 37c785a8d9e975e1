// Mesh preparation: the fast steps against the plain rules on grids, cubes,
// cylinders and random meshes, and the edge cases of the rules themselves.
#include "scene/MeshPreparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "MeshFixtures.h"
#include "PlainMeshRules.h"
#include "motion/Material.h"
#include "support/LogCapture.h"

namespace {

// One named differential input. The name is streamed into every assertion message so that a
// failure points at its mesh.
struct Case {
    const char* name;
    FobGeometry mesh;
};

std::vector<Case> differentialCases() {
    // Five fixed meshes come first: a soft 9 x 7 grid, an 8 x 6 grid with every third edge hard,
    // both cube variants and a 12-sided cylinder.
    std::vector<Case> cases = {{"grid soft", makeGrid(9, 7, 0)},   {"grid hard", makeGrid(8, 6, 3)},
                               {"cube hard", makeCube(true)},      {"cube soft", makeCube(false)},
                               {"cylinder", makeCylinder(12)}};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Forty random meshes whose sizes vary with the seed, always over three materials. For
        // seed 10 that is 4 + 10 % 9 = 5 positions and 5 + 70 % 60 = 15 triangles. Few positions
        // under many triangles makes shared and repeated corners likely.
        cases.push_back({"random", makeRandomMesh(seed, 4 + int(seed % 9), 5 + int(seed * 7 % 60), 3)});
    }
    // Grids and cylinders with their edge lists shuffled, partly dropped and
    // randomly flagged: plain fans with open sides and hard breaks anywhere.
    std::mt19937 rng(5);
    for (int n = 0; n < 12; ++n) {
        // Odd n gives cylinders of 6 to 16 sides; even n gives grids 3 to 13 quads wide and 4
        // high.
        FobGeometry mesh = n % 2 ? makeCylinder(5 + n) : makeGrid(3 + n, 4, 0);
        std::shuffle(mesh.edges.begin(), mesh.edges.end(), rng);
        std::vector<std::array<int32_t, 3>> kept;
        for (auto e : mesh.edges) {
            // Each edge is dropped with odds of one in eight. Each kept edge gets flag 0 with odds
            // of one in three and 1 otherwise. rng is seeded once with a constant, so the cases
            // are the same on every run.
            if (rng() % 8 == 0) continue;
            e[0] = rng() % 3 == 0 ? 0 : 1;
            kept.push_back(e);
        }
        mesh.edges = kept;
        cases.push_back({"shuffled edges", mesh});
    }
    return cases;
}

// Exactly equal (a zero of either sign equals the other).
bool sameBits(const Vector3& a, const Vector3& b) { return a == b; }

TEST(MeshPreparation, ShadingAndRenderVerticesMatchThePlainRules) {
    LogCapture log;
    for (const Case& c : differentialCases()) {
        Geometry fast = geometryFrom(c.mesh);
        // The copy is taken before any step, so both paths start from the same loaded geometry.
        // The plain rule finds edge sides itself, while the fast path needs findEdgeSides first.
        Geometry slow = fast;
        MeshPreparation::findEdgeSides(fast);
        MeshPreparation::buildShadingVertices(fast);
        plain::buildShadingVertices(slow);
        ASSERT_EQ(fast.shadingVertices.size(), slow.shadingVertices.size()) << c.name;
        for (size_t i = 0; i < fast.shadingVertices.size(); ++i) {
            ASSERT_EQ(fast.shadingVertices[i].position, slow.shadingVertices[i].position) << c.name << " " << i;
            // Normals and tangents must match exactly, not within a tolerance. The fast path
            // therefore has to sum the same triangle vectors in the same order as the plain rule.
            // Binormals are not compared here.
            ASSERT_TRUE(sameBits(fast.shadingVertices[i].normal, slow.shadingVertices[i].normal)) << c.name << " " << i;
            ASSERT_TRUE(sameBits(fast.shadingVertices[i].tangent, slow.shadingVertices[i].tangent)) << c.name;
        }
        for (size_t t = 0; t < fast.triangles.size(); ++t) {
            for (int k = 0; k < 3; ++k) ASSERT_EQ(fast.triangles[t].shading[k], slow.triangles[t].shading[k]) << c.name;
        }
        // Grouping runs between the two build steps because render vertices are numbered in
        // first-seen order over the grouped triangle order.
        MeshPreparation::groupByMaterial(fast.triangles);
        plain::groupByMaterial(slow.triangles);
        MeshPreparation::buildRenderVertices(fast);
        const auto keys = plain::buildRenderVertices(slow);
        // The plain rule returns one {position, shading, uv0, uv1} key per render vertex in
        // creation order. The fast path must create the same vertices in the same order, which is
        // checked column by column below.
        ASSERT_EQ(fast.renderVertices.count(), int(keys.size())) << c.name;
        for (size_t i = 0; i < keys.size(); ++i) {
            const RenderVertices& r = fast.renderVertices;
            ASSERT_EQ((std::array<int32_t, 4>{r.positionIndex[i], r.shadingIndex[i], r.uvIndex[0][i], r.uvIndex[1][i]}),
                      keys[i])
                << c.name << " " << i;
        }
        for (size_t t = 0; t < fast.triangles.size(); ++t) {
            for (int k = 0; k < 3; ++k) ASSERT_EQ(fast.triangles[t].render[k], slow.triangles[t].render[k]) << c.name;
        }
    }
}

TEST(MeshPreparation, CubeSplitsAtHardEdgesOnly) {
    LogCapture log;
    for (const bool hard : {true, false}) {
        Geometry g = geometryFrom(makeCube(hard));
        MeshPreparation::findEdgeSides(g);
        MeshPreparation::buildShadingVertices(g);
        // With hard edges, each of the 8 corners splits once per face meeting there: 8 x 3 = 24.
        // With soft edges, every corner stays one vertex.
        EXPECT_EQ(g.shadingVertices.size(), hard ? 24u : 8u);
        EXPECT_TRUE(log.contains(hard ? "hardshaded Edges: 12" : "hardshaded Edges: 0"));
        for (const ShadingVertex& sv : g.shadingVertices) EXPECT_NEAR(sv.normal.length(), 1.0f, 1e-5f);
    }
}

TEST(MeshPreparation, EdgesMissingFromTheListAreNeverCrossed) {
    LogCapture log;
    FobGeometry grid = makeGrid(2, 1, 0);  // four triangles
    grid.edges.clear();
    Geometry g = geometryFrom(grid);
    MeshPreparation::findEdgeSides(g);
    MeshPreparation::buildShadingVertices(g);
    // With no listed edge, no two triangles can be joined at a corner. The 2 x 1 grid's four
    // triangles therefore give 4 x 3 = 12 shading vertices.
    EXPECT_EQ(g.shadingVertices.size(), 12u);  // one per corner
}

TEST(MeshPreparation, DegenerateTrianglesAddNoNaN) {
    LogCapture log;
    FobGeometry mesh = makeGrid(2, 2, 0);
    mesh.vertices.push_back(mesh.vertices[4]);
    mesh.triangles.push_back({});
    // Two corners on the same vertex give a zero-area triangle. The test below requires every
    // summed and normalised vector to stay finite anyway.
    mesh.triangles.back().vertices = {4, 4, 5};  // zero area, joined by soft edges
    mesh.triangles.back().uv = {{0, 0, 0}};
    mesh.edges.push_back({1, 4, 5});
    Geometry g = geometryFrom(mesh);
    MeshPreparation::findEdgeSides(g);
    MeshPreparation::buildShadingVertices(g);
    ASSERT_FALSE(g.shadingVertices.empty());
    // NaN and infinity both fail isfinite, so this catches a zero vector being divided by its
    // length.
    const auto finite = [](const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    for (size_t i = 0; i < g.shadingVertices.size(); ++i) {
        const ShadingVertex& sv = g.shadingVertices[i];
        EXPECT_TRUE(finite(sv.normal)) << i;
        EXPECT_TRUE(finite(sv.tangent)) << i;
        EXPECT_TRUE(finite(sv.binormal)) << i;
    }
}

TEST(MeshPreparation, MaterialGroupingKeepsFirstSeenOrder) {
    std::vector<GeometryTriangle> tris(5);
    const int materials[5] = {0, 1, 0, 2, 1};  // P Q P R Q
    for (int i = 0; i < 5; ++i) {
        tris[size_t(i)].material = materials[i];
        tris[size_t(i)].fileIndex = i;
    }
    MeshPreparation::groupByMaterial(tris);
    std::vector<int> order, grouped;
    for (const auto& t : tris) {
        order.push_back(t.fileIndex);
        grouped.push_back(t.material);
    }
    EXPECT_EQ(grouped, (std::vector<int>{0, 0, 1, 1, 2}));
    // Traced with the swapping scan: the pass for material 0 swaps positions 1 and 2, giving files
    // 0 2 1 3 4. The pass for 1 then swaps positions 3 and 4, giving 0 2 1 4 3. Groups keep
    // first-seen material order, but the swaps do not keep file order inside the rest.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 4, 3}));  // Q at 1 moves to 2, then swaps with Q at 4 ... by the swap rule
}

TEST(MeshPreparation, MaterialGroupingMatchesTheSwappingScan) {
    // Many materials in random runs, where the swaps shuffle the other
    // materials' triangles the most.
    std::mt19937 rng(11);
    for (int n : {1, 2, 7, 40, 300}) {
        for (int materials : {1, 3, 17, 200}) {
            std::vector<GeometryTriangle> fast(size_t(n), GeometryTriangle{});
            for (int i = 0; i < n; ++i) {
                // Material numbers are multiples of 5, so they are sparse. n = 1 and materials = 1
                // cover a single triangle and a single group.
                fast[size_t(i)].material = int32_t(rng() % uint32_t(materials)) * 5;
                fast[size_t(i)].fileIndex = i;
            }
            std::vector<GeometryTriangle> slow = fast;
            MeshPreparation::groupByMaterial(fast);
            plain::groupByMaterial(slow);
            // Comparing file indices, not just materials, pins down the exact permutation the
            // swaps produce.
            for (int i = 0; i < n; ++i) ASSERT_EQ(fast[size_t(i)].fileIndex, slow[size_t(i)].fileIndex) << n << " " << i;
        }
    }
}

TEST(MeshPreparation, CullModeFollowsTheLastTriangle) {
    FobGeometry mesh = makeGrid(1, 1, 0);
    Geometry g = geometryFrom(mesh);
    EXPECT_EQ(g.cullMode, kCullBack);
    // The cull mode is expected to follow the last triangle's exported normal, so only that
    // triangle is edited.
    mesh.triangles.back().normal = {0, 0, -1};  // against the computed normal
    EXPECT_EQ(geometryFrom(mesh).cullMode, kCullFront);
    mesh.triangles.back().normal = {0, 0, 0};  // zero: the face normal is reversed
    const Geometry flipped = geometryFrom(mesh);
    EXPECT_EQ(flipped.cullMode, kCullFront);
    // A zero exported normal both switches to front culling and flips the stored face normal, so
    // its z must be the negation of the one from an unedited grid.
    EXPECT_FLOAT_EQ(flipped.triangles.back().normal.z, -geometryFrom(makeGrid(1, 1, 0)).triangles.back().normal.z);
}

TEST(MeshPreparation, ExecuteListSetsMaterialsAndTextures) {
    LogCapture log;
    Material::Textures two;
    two.layer1 = 0;
    two.layer2 = 1;
    std::vector<std::unique_ptr<Material>> materials;
    materials.push_back(std::make_unique<Material>("a", 0, ColourRgba{1, 1, 1, 1}, ColourRgba{}, nullptr, 0.0f, 1.0f,
                                                   0.0f, two));
    materials.push_back(std::make_unique<Material>("b", 0, ColourRgba{1, 1, 1, 1}, ColourRgba{}, nullptr, 0.5f, 1.0f,
                                                   0.0f, Material::Textures{}));
    // Odd rows of the 2 x 2 grid use material 1, so materials 0 and 1 get four triangles each.
    Geometry g = geometryFrom(makeGrid(2, 2, 0));
    MeshPreparation::prepare(g, materials, nullptr, false);
    // Material "a" sets texture layers 0 and 1, so two texture units are used. Material "b" has
    // default textures, which are written as -1 in its block.
    EXPECT_EQ(g.textureUnits, 2);
    EXPECT_TRUE(g.drawable);
    // The two materials differ only by 0.5 in place of 0.0 in the first float after the null
    // pointer, and the geometry must report both translucent and opaque parts.
    EXPECT_TRUE(g.hasTranslucentParts);
    EXPECT_TRUE(g.hasOpaqueParts);
    const std::vector<int32_t>& l = g.executeList;
    ASSERT_GE(l.size(), 8u);
    EXPECT_EQ((std::vector<int32_t>(l.begin(), l.begin() + 8)),
              (std::vector<int32_t>{kOpSetMaterial, 0, kOpSetTexture1, 0, kOpSetTexture2, 1, kOpDrawTriangleList, 12}));
    // Each group block has 8 command words (material, two textures, a list draw with count 12 = 4
    // triangles x 3 indices) and then its 12 indices. The second block therefore starts at 8 + 12
    // = 20.
    const size_t second = 8 + 12;
    EXPECT_EQ((std::vector<int32_t>(l.begin() + long(second), l.begin() + long(second) + 8)),
              (std::vector<int32_t>{kOpSetMaterial, 1, kOpSetTexture1, -1, kOpSetTexture2, -1, kOpDrawTriangleList, 12}));
    EXPECT_EQ(l.back(), kOpEnd);
    // Two blocks of 20 words plus the closing kOpEnd give 41 words in all.
    EXPECT_EQ(l.size(), second + 8 + 12 + 1);
    EXPECT_TRUE(log.contains("SetMaterial: 1"));
    EXPECT_TRUE(log.contains("Triangles: 4"));
}

}  // namespace
