// Height field and quadtree: cell counts, height ranges and errors worked out
// by hand, normals at the wrapping edges and for a degenerate box, placement,
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "environment/TerrainPatch.h"
#include "render/Picture.h"
#include "support/LogCapture.h"

namespace {

// A w x h grey picture with heights from level(x, y).
Picture heightPicture(int w, int h, const std::function<int(int, int)>& level) {
    Picture p;
    p.allocate(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t v = static_cast<uint32_t>(level(x, y));
            p.row(y)[x] = v | (v << 8) | (v << 16);
        }
    }
    return p;
}

const TerrainExtent kBox{0.0f, 64.0f, -25.5f, 0.0f, 0.0f, 64.0f};

TEST(TerrainPatchTest, QuadtreeOfA256PictureHas87381CellsWithOneStepLeaves) {
    TerrainPatch patch;
    ASSERT_TRUE(patch.build(heightPicture(256, 256, [](int x, int y) { return (x * 7 + y * 3) & 255; }), kBox));
    EXPECT_EQ(patch.columns(), 257);
    EXPECT_EQ(patch.rows(), 257);
    ASSERT_EQ(patch.nodeCount(), 87381);
    int leaves = 0;
    // Follow the first children down: eight halvings reach a cell of one step.
    int node = 0;
    int depth = 0;
    while (patch.node(node).children[0] >= 0) {
        node = patch.node(node).children[0];
        ++depth;
    }
    EXPECT_EQ(depth, 8);
    for (int i = 0; i < patch.nodeCount(); ++i) {
        if (patch.node(i).children[0] < 0) {
            ++leaves;
            EXPECT_EQ(patch.node(i).error, 0);
        }
    }
    EXPECT_EQ(leaves, 65536);
    // Depth first: the root's first child follows it at once.
    EXPECT_EQ(patch.node(0).children[0], 1);
}

TEST(TerrainPatchTest, CellErrorsAndHeightRanges) {
    struct Case {
        const char* what;
        int side;
        std::function<int(int, int)> level;
        int rootError;
        int rootMin, rootMax;
    };
    const Case cases[] = {
        {"flat", 8, [](int, int) { return 77; }, 0, 77, 77},
        // A grid point on the top edge (repeated on the bottom edge) departs
        // by its full height from the fan's triangle through the corners.
        {"edge point", 2, [](int x, int y) { return x == 1 && y == 0 ? 100 : 0; }, 100, 0, 100},
        // A bump inside the top triangle of the root fan.
        {"inner point", 4, [](int x, int y) { return x == 1 && y == 1 ? 80 : 0; }, 80, 0, 80},
    };
    for (const Case& c : cases) {
        TerrainPatch patch;
        ASSERT_TRUE(patch.build(heightPicture(c.side, c.side, c.level), kBox)) << c.what;
        const TerrainPatch::Node& root = patch.node(0);
        EXPECT_EQ(root.error, c.rootError) << c.what;
        EXPECT_EQ(root.minHeight, c.rootMin) << c.what;
        EXPECT_EQ(root.maxHeight, c.rootMax) << c.what;
    }
    // The inner bump is the centre of the first child: its fan is exact there.
    TerrainPatch patch;
    ASSERT_TRUE(patch.build(heightPicture(4, 4, cases[2].level), kBox));
    EXPECT_EQ(patch.node(patch.node(0).children[0]).error, 0);
}

TEST(TerrainPatchTest, NormalsPointUpAlsoAlongTheWrappingEdges) {
    // Heights rise along both axes and drop back at the far edges, where the
    // last row and column repeat the first ones.
    TerrainPatch patch;
    ASSERT_TRUE(patch.build(heightPicture(16, 16, [](int x, int y) { return 8 * x + 4 * y; }), kBox));
    for (int i = 0; i < patch.rows(); ++i) {
        for (int j = 0; j < patch.columns(); ++j) {
            const Vector3& n = patch.normal(i, j);
            EXPECT_LT(n.y, 0.0f) << "row " << i << " column " << j;  // level 255 lies towards -y
            EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
        }
    }
    // A box without width or depth has no surface direction: a fixed normal, no NaN.
    TerrainPatch flat;
    ASSERT_TRUE(flat.build(heightPicture(4, 4, [](int x, int) { return x * 50; }), {5, 5, 0, 10, 0, 0}));
    const Vector3& n = flat.normal(1, 1);
    EXPECT_EQ(n, (Vector3{0.0f, 1.0f, 0.0f}));
}

TEST(TerrainPatchTest, GridPlacementAndLastRowRepeatingTheFirst) {
    TerrainPatch patch;
    ASSERT_TRUE(patch.build(heightPicture(4, 2, [](int x, int y) { return y == 0 && x == 0 ? 255 : x; }),
                            {-8.0f, 12.0f, -51.0f, 0.0f, 10.0f, 16.0f}));
    EXPECT_EQ(patch.columns(), 5);
    EXPECT_EQ(patch.rows(), 3);
    EXPECT_EQ(patch.height(2, 4), 255);  // row 2 is row 0, column 4 is column 0
    const Vector3 top = patch.position(0, 0);
    EXPECT_FLOAT_EQ(top.x, -8.0f);
    EXPECT_FLOAT_EQ(top.y, -51.0f);  // level 255 at y1
    EXPECT_FLOAT_EQ(top.z, 10.0f);
    const Vector3 far = patch.position(1, 4);
    EXPECT_FLOAT_EQ(far.x, 12.0f - 4.0f);  // the far edge lies one step beyond the last column
    EXPECT_FLOAT_EQ(far.y, 0.0f);          // level 0 at y2
    EXPECT_FLOAT_EQ(far.z, 10.0f + 2.0f);
}

TEST(TerrainPatchTest, RefusesAnEmptyPictureAndWarnsOfUnevenSides) {
    LogCapture log;
    TerrainPatch patch;
    EXPECT_FALSE(patch.build(Picture(), kBox));
    EXPECT_FALSE(patch.isBuilt());
    EXPECT_TRUE(log.contains("no terrain"));
    log.clear();
    ASSERT_TRUE(patch.build(heightPicture(6, 4, [](int, int) { return 0; }), kBox));
    EXPECT_TRUE(log.contains("not a power of two"));
    EXPECT_EQ(patch.nodeCount(), TerrainPatch::cellCountOf(6, 4));
    EXPECT_EQ(TerrainPatch::cellCountOf(6, 4), 1 + 4 + 16);
}

}  // namespace
