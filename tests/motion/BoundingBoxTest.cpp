/*
 * Checks BoundingBox: the empty extent's sentinels, extending and growing, the corner, edge and
 * neighbour tables, and its two frustum tests. The frustum tests are run against hand-made cases
 * under an identity view and against random boxes under random views, where a grid of sampled
 * points decides what the answers must allow. Corners are cached and only rebuilt by makeCorners,
 * so every box is built through `box`, which sets both extents before making the corners.
 */
#include "motion/BoundingBox.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A 90-degree frustum looking along +z from 1 to 100 units.
const FrustumBox kFrustum{-1, 1, -1, 1, 1, 100};

// corner() reads the cached corners, so they are made after both extents are set.
BoundingBox box(const Vector3& lo, const Vector3& hi) {
    BoundingBox b;
    b.setMinimum(lo.x, lo.y, lo.z);
    b.setMaximum(hi.x, hi.y, hi.z);
    b.makeCorners();
    return b;
}

// A point is in view when its depth lies between zMin and zMax and its x/z and y/z lie within the
// frustum's slopes at unit depth. The depth check comes first, and with a positive zMin the &&
// stops before any division by a zero or negative z.
bool inFrustum(const Vector3& p, const FrustumBox& f) {
    return p.z >= f.zMin && p.z <= f.zMax && p.x / p.z >= f.xMin && p.x / p.z <= f.xMax && p.y / p.z >= f.yMin &&
           p.y / p.z <= f.yMax;
}

}  // namespace

TEST(BoundingBoxTest, ExtentCornersAndEdges) {
    BoundingBox b;
    // The empty box holds +1e8 as minimum and -1e8 as maximum, so the first extend sets both ends.
    EXPECT_EQ(b.minimum(), Vector3(1e8f, 1e8f, 1e8f));
    EXPECT_EQ(b.maximum(), Vector3(-1e8f, -1e8f, -1e8f));
    b.extend({1, 2, 3});
    b.makeCorners();
    for (int i = 0; i < BoundingBox::kCornerCount; ++i) {
        EXPECT_EQ(b.corner(i), Vector3(1, 2, 3)) << i;
    }
    b.extend({-1, 4, 3});
    // Before growing, the extent is (-1,2,3) to (1,4,3); growing by 0.5 on each side gives the
    // values below, with sizes 3, 3 and 1, so the diagonal is √19.
    b.grow(0.5f);
    EXPECT_EQ(b.minimum(), Vector3(-1.5f, 1.5f, 2.5f));
    EXPECT_EQ(b.maximum(), Vector3(1.5f, 4.5f, 3.5f));
    EXPECT_EQ(b.centre(), Vector3(0, 3, 3));
    EXPECT_FLOAT_EQ(b.diagonal(), std::sqrt(9.0f + 9.0f + 1.0f));

    // Every edge and every neighbour pair joins corners differing on exactly one axis.
    b.makeCorners();
    // Counts the axes on which two corners differ.
    const auto axesApart = [&](int a, int c) {
        const Vector3 d = b.corner(a) - b.corner(c);
        return (d.x != 0) + (d.y != 0) + (d.z != 0);
    };
    for (int e = 0; e < BoundingBox::kEdgeCount; ++e) {
        EXPECT_EQ(axesApart(BoundingBox::kEdgeStart[e], BoundingBox::kEdgeEnd[e]), 1) << "edge " << e;
    }
    for (int c = 0; c < BoundingBox::kCornerCount; ++c) {
        for (int n : BoundingBox::kNeighbours[c]) {
            EXPECT_EQ(axesApart(c, n), 1) << "corner " << c << " neighbour " << n;
        }
    }

    b.reset();
    EXPECT_EQ(b.minimum(), Vector3(1e8f, 1e8f, 1e8f));
    // reset only restores the extent sentinels; corner 6 keeps the maximum made before.
    EXPECT_EQ(b.corner(6), Vector3(1.5f, 4.5f, 3.5f));  // corners stay until made again
}

TEST(BoundingBoxTest, FrustumCases) {
    const struct {
        const char* what;
        Vector3 lo, hi;
        bool visible, inside;
    } cases[] = {
        {"inside", {-1, -1, 5}, {1, 1, 6}, true, true},
        {"on the planes", {-5, -5, 5}, {5, 5, 5}, true, true},
        {"straddling the near plane", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2}, true, false},
        {"behind the near plane", {-1, -1, -5}, {1, 1, 0.5f}, false, false},
        {"around the camera", {-1000, -1000, -1000}, {1000, 1000, 1000}, true, false},
        {"left, straddling the near plane", {-50, -1, -5}, {-10, 1, 5}, false, false},
        {"right", {20, -1, 5}, {30, 1, 6}, false, false},
        {"above", {-1, -30, 5}, {1, -20, 6}, false, false},
        {"below", {-1, 20, 5}, {1, 30, 6}, false, false},
        {"beyond the far plane", {-1, -1, 150}, {1, 1, 200}, false, false},
        {"from behind to beyond far", {-0.5f, -0.5f, -1}, {0.5f, 0.5f, 200}, true, false},
        {"across two planes", {-30, -30, 10}, {30, 30, 11}, true, false},
        {"outside two planes, no one plane", {-30, -30, 10}, {-15, 30, 11}, false, false},
    };
    // With an identity model-view, the box coordinates are the view coordinates, and the slopes of
    // ±1 put a point in view when |x| and |y| are at most z.
    const Matrix4x3 identity = Matrix4x3::identity();
    for (const auto& c : cases) {
        const BoundingBox b = box(c.lo, c.hi);
        EXPECT_EQ(b.isPossiblyVisible(identity, kFrustum), c.visible) << c.what;
        EXPECT_EQ(b.isEntirelyInside(identity, kFrustum), c.inside) << c.what;
    }
}

TEST(BoundingBoxTest, TestsAgreeWithSampledPoints) {
    // For random boxes seen through random model-view matrices: a box with any
    // point in view is possibly visible, and a box entirely inside is both
    // possibly visible and has every sampled point in view.
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> centre(-20.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.1f, 6.0f);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    const FrustumBox frustum{-0.8f, 1.2f, -0.6f, 0.7f, 0.5f, 50};
    int visibleCount = 0;
    int insideCount = 0;
    for (int i = 0; i < 3000; ++i) {
        // The box centres are pushed 15 along z and the views 25 more, so that many boxes land in
        // front of the near plane.
        const Vector3 c(centre(rng), centre(rng), centre(rng) + 15);
        const Vector3 half(size(rng), size(rng), size(rng));
        const BoundingBox b = box(c - half, c + half);
        Matrix4x3 modelView = Matrix4x3::identity();
        modelView.rotateEuler(angle(rng), angle(rng), angle(rng));
        modelView.translate(centre(rng), centre(rng), centre(rng) + 25);

        bool anyIn = false;
        bool allIn = true;
        // A 6 × 6 × 6 grid at fractions 0, 0.2 … 1 on each axis, corners included. For example, s
        // = 43 gives fractions (0.2, 0.2, 0.2).
        for (int s = 0; s < 216; ++s) {
            const Vector3 f(float(s % 6) / 5, float(s / 6 % 6) / 5, float(s / 36) / 5);
            const Vector3 local(c.x - half.x + 2 * half.x * f.x, c.y - half.y + 2 * half.y * f.y,
                                c.z - half.z + 2 * half.z * f.z);
            const bool in = inFrustum(modelView.transformPoint(local), frustum);
            anyIn = anyIn || in;
            allIn = allIn && in;
        }
        const bool visible = b.isPossiblyVisible(modelView, frustum);
        const bool inside = b.isEntirelyInside(modelView, frustum);
        // Only one-way checks: a box may be reported possibly visible with no sampled point in
        // view, but never hidden while one is.
        if (anyIn) {
            EXPECT_TRUE(visible) << "box " << i;
        }
        if (inside) {
            EXPECT_TRUE(visible) << "box " << i;
            EXPECT_TRUE(allIn) << "box " << i;
        }
        visibleCount += visible;
        insideCount += inside;
    }
    // The sample must exercise both answers of both tests.
    EXPECT_GT(visibleCount, 100);
    EXPECT_LT(visibleCount, 2900);
    EXPECT_GT(insideCount, 100);
}
