// Matrix4x3: the engine's one matrix type, an affine transform of four rows of
// three floats. The implicit fourth column is (0, 0, 0, 1); only the code that
// hands a matrix to OpenGL widens it to sixteen numbers. A plain value type
// held by value in its owners and copied as a 48-byte block.
//
// Conventions (every user of Vector3 and Matrix4x3 follows them):
//
//  Layout   m0 m1 m2   row 0: image of the x axis
//           m3 m4 m5   row 1: image of the y axis
//           m6 m7 m8   row 2: image of the z axis
//           m9 m10 m11 row 3: translation
//           Column k is m[k], m[k+3], m[k+6], m[k+9].
//  Vectors  Points are row vectors multiplied on the left, p' = p x M:
//           p'x = px*m0 + py*m3 + pz*m6 + m9 (likewise y, z). Directions use
//           the 3x3 part alone.
//  Products A x B applies A first, then B. A node's world matrix is
//           local x parent's world; a model-view matrix is world x view.
//  Angles   Stored angles are degrees; trigonometry takes radians, converted
//           with kDegreesToRadians (kHalfDegreesToRadians for half angles).
//  Rotation On a row vector, by theta radians:
//           about x  y' = y cos - z sin, z' = z cos + y sin  (+y towards +z)
//           about y  x' = x cos - z sin, z' = z cos + x sin  (+x towards +z)
//           about z  x' = x cos - y sin, y' = y cos + x sin  (+x towards +y)
//           The y rotation runs the opposite way to x and z; transform nodes
//           feed it angles with signs that make the whole consistent.
//  Spaces   World space is object-file space with x and y negated (a half
//           turn about z); node composition applies the flip while building
//           each local matrix, and the camera undoes it for views. View space
//           has x right, y down, z forwards; a point is in front of a camera
//           when near <= z <= far.
//  OpenGL   The column-major GL array receives the rows, each extended by 0
//           (axis rows) or 1 (translation). As a model-view matrix the y and z
//           columns are negated to turn view space into GL eye space.
//  Exact    Rotation by a zero angle and column scaling by exactly 1 are
//           skipped, bit for bit. A singular matrix inverts to the identity
//           (reported once in the log).
#pragma once

#include "motion/Vector3.h"

inline constexpr float kDegreesToRadians = 0.017453292f;      // pi / 180
inline constexpr float kHalfDegreesToRadians = 0.008726646f;  // pi / 360

struct Matrix4x3 {
    float m[12];

    // The identity.
    static Matrix4x3 identity();

    void setIdentity();
    // this = this x b. b may be this matrix itself.
    void multiply(const Matrix4x3& b);
    // this = a x b. Either may be this matrix itself.
    void setProduct(const Matrix4x3& a, const Matrix4x3& b);
    // Affine inverse in place. A singular 3x3 part gives the identity.
    void invert();
    // The translation row of the inverse, without forming it (a camera's
    // position from its view matrix). Zero for a singular matrix.
    Vector3 positionOfInverse() const;

    void translate(float dx, float dy, float dz);
    void translate(const Vector3& d) { translate(d.x, d.y, d.z); }
    // Column 0 (translation included) times sx, column 1 times sy, column 2
    // times sz; a factor of exactly 1 leaves its column untouched.
    void scaleColumns(float sx, float sy, float sz);
    // this = this x Rx(ax) x Ry(ay) x Rz(az), radians; zero angles are skipped.
    void rotateEuler(float ax, float ay, float az);

    Vector3 translation() const { return {m[9], m[10], m[11]}; }
    void setTranslation(const Vector3& t);
    // Lengths of the three columns of the 3x3 part: a matrix's scale.
    Vector3 columnLengths() const;

    // p x M (translation included).
    Vector3 transformPoint(const Vector3& p) const;
    // v x the 3x3 part (directions, normals).
    Vector3 rotateVector(const Vector3& v) const;

    // Column-major GL arrays: rows extended by 0, 0, 0, 1.
    void writeGlTextureMatrix(float out[16]) const;
    // As above with the y and z columns negated (view space to GL eye space).
    void writeGlModelViewMatrix(float out[16]) const;

    // Lets the next singular inversion be reported again.
    static void rearmSingularReport();
};

static_assert(sizeof(Matrix4x3) == 48, "Matrix4x3 is twelve packed floats");

// a x b.
Matrix4x3 operator*(const Matrix4x3& a, const Matrix4x3& b);

// ---------------------------------------------------------------------------

inline Matrix4x3 Matrix4x3::identity() {
    Matrix4x3 r;
    r.setIdentity();
    return r;
}

inline void Matrix4x3::setIdentity() {
    for (float& e : m) {
        e = 0.0f;
    }
    m[0] = m[4] = m[8] = 1.0f;
}

inline void Matrix4x3::setProduct(const Matrix4x3& a, const Matrix4x3& b) {
    const float* x = a.m;
    const float* y = b.m;
    Matrix4x3 r;
    for (int row = 0; row < 4; ++row) {
        const float r0 = x[row * 3], r1 = x[row * 3 + 1], r2 = x[row * 3 + 2];
        for (int col = 0; col < 3; ++col) {
            r.m[row * 3 + col] = r0 * y[col] + r1 * y[3 + col] + r2 * y[6 + col];
        }
    }
    r.m[9] += y[9];
    r.m[10] += y[10];
    r.m[11] += y[11];
    *this = r;
}

inline void Matrix4x3::multiply(const Matrix4x3& b) { setProduct(*this, b); }

inline Matrix4x3 operator*(const Matrix4x3& a, const Matrix4x3& b) {
    Matrix4x3 r;
    r.setProduct(a, b);
    return r;
}

inline void Matrix4x3::translate(float dx, float dy, float dz) {
    m[9] += dx;
    m[10] += dy;
    m[11] += dz;
}

inline void Matrix4x3::setTranslation(const Vector3& t) {
    m[9] = t.x;
    m[10] = t.y;
    m[11] = t.z;
}

inline void Matrix4x3::scaleColumns(float sx, float sy, float sz) {
    if (sx != 1.0f) {
        m[0] *= sx, m[3] *= sx, m[6] *= sx, m[9] *= sx;
    }
    if (sy != 1.0f) {
        m[1] *= sy, m[4] *= sy, m[7] *= sy, m[10] *= sy;
    }
    if (sz != 1.0f) {
        m[2] *= sz, m[5] *= sz, m[8] *= sz, m[11] *= sz;
    }
}

inline Vector3 Matrix4x3::columnLengths() const {
    return {std::sqrt(m[0] * m[0] + m[3] * m[3] + m[6] * m[6]),
            std::sqrt(m[1] * m[1] + m[4] * m[4] + m[7] * m[7]),
            std::sqrt(m[2] * m[2] + m[5] * m[5] + m[8] * m[8])};
}

inline Vector3 Matrix4x3::transformPoint(const Vector3& p) const {
    return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9],
            p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
            p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

inline Vector3 Matrix4x3::rotateVector(const Vector3& v) const {
    return {v.x * m[0] + v.y * m[3] + v.z * m[6],
            v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}
