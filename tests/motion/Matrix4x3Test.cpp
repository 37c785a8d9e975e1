/*
 * Tests the 4x3 affine matrix against hand-written references. Points are row vectors multiplied
 * by the three rotation rows and then offset by the fourth, translation row, and a * b applies a
 * before b. Random affine matrices from fixed seeds check products, Euler rotations and inverses
 * against element-wise formulas within tolerances. Bit comparisons check that zero angles and unit
 * scales leave the elements untouched. Further cases cover the identity result for a singular
 * inverse with its one-time log report, and the column-major arrays written for GL, where the
 * model-view form also negates y and z.
 */
#include "motion/Matrix4x3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/LogCapture.h"

namespace {

// Fills elements in order from m[0]. Callers pass all twelve: m0 to m8 are the three rotation rows
// and m9 to m11 the translation.
Matrix4x3 make(std::initializer_list<float> values) {
    Matrix4x3 r;
    int i = 0;
    for (float v : values) {
        r.m[i++] = v;
    }
    return r;
}

// Compares bytes because NaN never equals itself under == and -0 compares equal to +0.
bool sameBits(const Matrix4x3& a, const Matrix4x3& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

void expectNear(const Matrix4x3& a, const Matrix4x3& b, float tolerance) {
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element m" << i;
    }
}

// A random affine matrix: rotation, non-uniform scale (never near zero) and translation.
Matrix4x3 randomAffine(std::mt19937& rng) {
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    std::uniform_real_distribution<float> scale(0.3f, 3.0f);
    std::uniform_real_distribution<float> offset(-50.0f, 50.0f);
    Matrix4x3 r = Matrix4x3::identity();
    // Scales of at least 0.3 keep every column non-zero, so each random matrix has an inverse.
    r.scaleColumns(scale(rng), scale(rng), scale(rng));
    r.rotateEuler(angle(rng), angle(rng), angle(rng));
    r.translate(offset(rng), offset(rng), offset(rng));
    return r;
}

// Elementary rotations written out from the row-vector formulas.
Matrix4x3 rotationX(float t) {
    const float c = std::cos(t), s = std::sin(t);
    return make({1, 0, 0, 0, c, s, 0, -s, c, 0, 0, 0});
}
Matrix4x3 rotationY(float t) {
    const float c = std::cos(t), s = std::sin(t);
    return make({c, 0, s, 0, 1, 0, -s, 0, c, 0, 0, 0});
}
Matrix4x3 rotationZ(float t) {
    const float c = std::cos(t), s = std::sin(t);
    return make({c, s, 0, -s, c, 0, 0, 0, 1, 0, 0, 0});
}

// The product written out element by element from the definition, in double.
Matrix4x3 referenceProduct(const Matrix4x3& a, const Matrix4x3& b) {
    Matrix4x3 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Row 3 is the translation row, so it adds b's translation, since a point's implied
            // fourth coordinate is 1. Rows 0 to 2 are directions and take none.
            double sum = i == 3 ? b.m[9 + j] : 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += double(a.m[i * 3 + k]) * b.m[k * 3 + j];
            }
            r.m[i * 3 + j] = float(sum);
        }
    }
    return r;
}

const Matrix4x3 kSample = make({1.5f, -2, 0.25f, 3, 4, -5, 0.5f, 6, 7, 8, -9, 10});

}  // namespace

TEST(Matrix4x3Test, PointsAreRowVectorsWithTranslationLast) {
    const Vector3 p = kSample.transformPoint({1, 2, 3});
    // 1 * (1.5, -2, 0.25) + 2 * (3, 4, -5) + 3 * (0.5, 6, 7) + (8, -9, 10).
    EXPECT_EQ(p, Vector3(1.5f + 6 + 1.5f + 8, -2 + 8 + 18 - 9, 0.25f - 10 + 21 + 10));
    const Vector3 d = kSample.rotateVector({1, 2, 3});
    EXPECT_EQ(d, Vector3(1.5f + 6 + 1.5f, -2 + 8 + 18, 0.25f - 10 + 21));
    EXPECT_EQ(kSample.translation(), Vector3(8, -9, 10));
    // Column 0 over rows 0 to 2 is (3, 4, 0), which has length 5. The translation row (7, 7, 7) is
    // left out of the lengths.
    const Vector3 lengths = make({3, 0, 0, 4, 2, 0, 0, 0, 0, 7, 7, 7}).columnLengths();
    EXPECT_EQ(lengths, Vector3(5, 2, 0));
}

TEST(Matrix4x3Test, ProductAppliesLeftOperandFirst) {
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        const Matrix4x3 a = randomAffine(rng);
        const Matrix4x3 b = randomAffine(rng);
        const Matrix4x3 ab = a * b;
        expectNear(ab, referenceProduct(a, b), 1e-3f);
        const Vector3 p(1.25f, -2.5f, 0.75f);
        // Applying a and then b to a point must match applying the product once. The looser
        // tolerance allows for offsets up to 50 and scales up to 3.
        const Vector3 viaBoth = b.transformPoint(a.transformPoint(p));
        const Vector3 viaProduct = ab.transformPoint(p);
        EXPECT_NEAR(viaBoth.x, viaProduct.x, 1e-2f);
        EXPECT_NEAR(viaBoth.y, viaProduct.y, 1e-2f);
        EXPECT_NEAR(viaBoth.z, viaProduct.z, 1e-2f);
    }
}

TEST(Matrix4x3Test, MultiplyingInPlaceBySelfGivesSquare) {
    Matrix4x3 a = kSample;
    const Matrix4x3 square = referenceProduct(kSample, kSample);
    // The operand is also the result, so the in-place product must read every input before it
    // writes any element.
    a.multiply(a);
    expectNear(a, square, 1e-4f);
    Matrix4x3 b = kSample;
    b.setProduct(b, b);
    expectNear(b, square, 1e-4f);
}

TEST(Matrix4x3Test, ZeroAnglesAndUnitFactorsLeaveBitsUntouched) {
    // NaN and -0 would change under any arithmetic, so bit equality proves the skip.
    Matrix4x3 a = kSample;
    a.m[4] = std::nanf("");
    a.m[7] = -0.0f;
    const Matrix4x3 before = a;
    a.rotateEuler(0, 0, 0);
    EXPECT_TRUE(sameBits(a, before));
    a.scaleColumns(1, 1, 1);
    EXPECT_TRUE(sameBits(a, before));

    // Rotating about y alone touches columns 0 and 2 only.
    Matrix4x3 b = kSample;
    b.m[4] = std::nanf("");
    const Matrix4x3 unturned = b;
    b.rotateEuler(0, 0.7f, 0);
    for (int row = 0; row < 4; ++row) {
        // Compares the 4-byte float in column 1 of each row. Row 1 holds NaN there, which memcmp
        // can match but == cannot.
        EXPECT_EQ(std::memcmp(&b.m[row * 3 + 1], &unturned.m[row * 3 + 1], 4), 0) << "row " << row;
        EXPECT_NE(b.m[row * 3], kSample.m[row * 3]);
    }

    // Scaling x by 2 doubles column 0, translation included, and nothing else.
    Matrix4x3 c = kSample;
    c.scaleColumns(2, 1, 1);
    for (int i = 0; i < 12; ++i) {
        // i % 3 == 0 picks column 0: m0, m3, m6 and the translation x in m9.
        EXPECT_EQ(c.m[i], i % 3 == 0 ? 2 * kSample.m[i] : kSample.m[i]) << "element m" << i;
    }
}

TEST(Matrix4x3Test, EulerRotationMatchesExplicitProducts) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(-6.0f, 6.0f);
    for (int i = 0; i < 100; ++i) {
        const Matrix4x3 start = randomAffine(rng);
        // Every combination of zero and non-zero angles, so each skip is exercised.
        const float ax = (i & 1) ? angle(rng) : 0.0f;
        const float ay = (i & 2) ? angle(rng) : 0.0f;
        const float az = (i & 4) ? angle(rng) : 0.0f;
        Matrix4x3 turned = start;
        turned.rotateEuler(ax, ay, az);
        // After the starting matrix, the x turn applies first, then y, then z.
        const Matrix4x3 expected = start * rotationX(ax) * rotationY(ay) * rotationZ(az);
        expectNear(turned, expected, 1e-3f);
    }
    // The sense of each elementary turn.
    const float quarter = 1.5707964f;
    const struct {
        Vector3 angles, in, out;
    } cases[] = {
        {{quarter, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // x turns +y towards +z
        {{0, quarter, 0}, {1, 0, 0}, {0, 0, 1}},  // y turns +x towards +z
        {{0, 0, quarter}, {1, 0, 0}, {0, 1, 0}},  // z turns +x towards +y
    };
    for (const auto& c : cases) {
        Matrix4x3 r = Matrix4x3::identity();
        r.rotateEuler(c.angles.x, c.angles.y, c.angles.z);
        const Vector3 v = r.rotateVector(c.in);
        EXPECT_NEAR(v.x, c.out.x, 1e-6f);
        EXPECT_NEAR(v.y, c.out.y, 1e-6f);
        EXPECT_NEAR(v.z, c.out.z, 1e-6f);
    }
}

TEST(Matrix4x3Test, InverseTimesMatrixIsIdentity) {
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        const Matrix4x3 a = randomAffine(rng);
        Matrix4x3 inv = a;
        inv.invert();
        expectNear(a * inv, Matrix4x3::identity(), 1e-4f);
        expectNear(inv * a, Matrix4x3::identity(), 1e-4f);
        const Vector3 position = a.positionOfInverse();
        // Exact equality: positionOfInverse must give the same bits as inverting and then reading
        // the translation.
        EXPECT_EQ(position, inv.translation());
    }
}

TEST(Matrix4x3Test, InverseOfTranslationAndRotation) {
    Matrix4x3 t = Matrix4x3::identity();
    t.translate(3, -4, 5);
    t.invert();
    Matrix4x3 expected = Matrix4x3::identity();
    expected.translate(-3, 4, -5);
    // A pure translation inverts exactly, hence the zero tolerance.
    expectNear(t, expected, 0.0f);

    Matrix4x3 r = Matrix4x3::identity();
    r.rotateEuler(0.3f, -1.1f, 2.0f);
    r.translate(1, 2, 3);
    Matrix4x3 inv = r;
    inv.invert();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The rotation part of the inverse is the transpose of the original rotation.
            EXPECT_NEAR(inv.m[i * 3 + j], r.m[j * 3 + i], 1e-6f);
        }
    }
    const Vector3 back = inv.rotateVector(r.translation());
    // The inverse's translation is minus the original translation turned by the inverse rotation.
    EXPECT_NEAR(inv.m[9], -back.x, 1e-5f);
    EXPECT_NEAR(inv.m[10], -back.y, 1e-5f);
    EXPECT_NEAR(inv.m[11], -back.z, 1e-5f);
}

TEST(Matrix4x3Test, SingularInverseIsIdentityReportedOnce) {
    LogCapture log;
    // Rearmed first so that a report from an earlier test cannot suppress this one.
    Matrix4x3::rearmSingularReport();
    Matrix4x3 a = kSample;
    // Zeroing column 1 makes the matrix singular.
    a.scaleColumns(1, 0, 1);
    const Vector3 position = a.positionOfInverse();
    a.invert();
    EXPECT_TRUE(sameBits(a, Matrix4x3::identity()));
    EXPECT_EQ(position, Vector3(0, 0, 0));
    // Two failing calls, positionOfInverse and then invert, produce a single report.
    EXPECT_EQ(log.count("Singular matrix"), 1);
}

TEST(Matrix4x3Test, GlArraysTakeRowsAsColumns) {
    const auto expectArray = [](const float* actual, const float* expected) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(actual[i], expected[i]) << "element " << i;
        }
    };
    float out[16];
    Matrix4x3::identity().writeGlModelViewMatrix(out);
    // The identity written through the model-view form shows y and z negated: diag(1, -1, -1, 1).
    const float flip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    expectArray(out, flip);

    kSample.writeGlTextureMatrix(out);
    // Each stored row becomes one column of the column-major array; the rotation rows are padded
    // with 0 and the translation row with 1.
    const float texture[16] = {1.5f, -2, 0.25f, 0, 3, 4, -5, 0, 0.5f, 6, 7, 0, 8, -9, 10, 1};
    expectArray(out, texture);

    kSample.writeGlModelViewMatrix(out);
    // Same layout as the texture array, with elements 1 and 2 of every row negated, the
    // translation (8, 9, -10) included.
    const float modelView[16] = {1.5f, 2, -0.25f, 0, 3, -4, 5, 0, 0.5f, -6, -7, 0, 8, 9, -10, 1};
    expectArray(out, modelView);
}
