/*
 * Checks Vector3 products, lengths, distance and arithmetic, then normalise and setLength on a
 * zero vector, and the winding of faceNormal. Most checks compare exactly, on inputs whose results
 * are exact in float, such as the 3-4-12 length of 13.
 */
#include "motion/Vector3.h"

#include <gtest/gtest.h>

TEST(Vector3Test, ProductsAndLengths) {
    const Vector3 a(1, 2, 3);
    const Vector3 b(-4, 5, 0.5f);
    EXPECT_EQ(a.dot(b), -4 + 10 + 1.5f);
    EXPECT_EQ(a.cross(b), Vector3(2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4));
    EXPECT_EQ(Vector3(3, 4, 12).length(), 13.0f);
    EXPECT_EQ(Vector3(1, 1, 1).distance(Vector3(4, 5, 13)), 13.0f);
    EXPECT_EQ(a + b - b, a);
    EXPECT_EQ(2.0f * a, a * 2.0f);
}

TEST(Vector3Test, NormaliseAndSetLengthKeepZeroVectorsZero) {
    Vector3 v(0, 3, 4);
    v.setLength(10);
    EXPECT_EQ(v, Vector3(0, 6, 8));
    v.normalise();
    EXPECT_FLOAT_EQ(v.length(), 1.0f);

    Vector3 zero;
    zero.normalise();
    EXPECT_EQ(zero, Vector3(0, 0, 0));
    zero.setLength(5);
    EXPECT_EQ(zero, Vector3(0, 0, 0));
}

TEST(Vector3Test, FaceNormalIsSecondEdgeCrossFirst) {
    // (p2 - p0) x (p1 - p0): counter-clockwise x then y seen from +z gives -z.
    const Vector3 n = Vector3::faceNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(n, Vector3(0, 0, -1));
    const Vector3 scaled = Vector3::faceNormal({1, 1, 1}, {3, 1, 1}, {1, 4, 1});
    // (0, 3, 0) x (2, 0, 0) gives (0, 0, -6). The result is not normalised, and its length is
    // twice the triangle's area.
    EXPECT_EQ(scaled, Vector3(0, 0, -6));
}
