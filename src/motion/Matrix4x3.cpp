#include "motion/Matrix4x3.h"

#include "core/ErrorLog.h"

namespace {

// A zero scale on a camera or bind pose would otherwise fill every frame's
// matrices with inf and NaN; one line in the log is enough to find it.
bool singularReported = false;

void reportSingular() {
    if (!singularReported) {
        singularReported = true;
        logWarning(g_errorLog, "Singular matrix inverted as the identity (reported once)");
    }
}

// The affine inverse of m into n; false (and n untouched) when the 3x3 part
// is singular.
bool inverseOf(const float* m, float* n) {
    const float c0 = m[4] * m[8] - m[7] * m[5];
    const float c1 = m[3] * m[8] - m[6] * m[5];
    const float c2 = m[3] * m[7] - m[6] * m[4];
    const float det = c0 * m[0] - c1 * m[1] + c2 * m[2];
    if (det == 0.0f) {
        reportSingular();
        return false;
    }
    const float inv = 1.0f / det;
    n[0] = c0 * inv;
    n[1] = -(m[1] * m[8] - m[7] * m[2]) * inv;
    n[2] = (m[1] * m[5] - m[2] * m[4]) * inv;
    n[3] = -c1 * inv;
    n[4] = (m[0] * m[8] - m[6] * m[2]) * inv;
    n[5] = -(m[0] * m[5] - m[3] * m[2]) * inv;
    n[6] = c2 * inv;
    n[7] = -(m[0] * m[7] - m[6] * m[1]) * inv;
    n[8] = (m[0] * m[4] - m[3] * m[1]) * inv;
    n[9] = -(m[9] * n[0] + m[10] * n[3] + m[11] * n[6]);
    n[10] = -(m[9] * n[1] + m[10] * n[4] + m[11] * n[7]);
    n[11] = -(m[9] * n[2] + m[10] * n[5] + m[11] * n[8]);
    return true;
}

// Turns the pair of columns (a, b) of every row by the angle with the given
// cosine and sine: (u, v) -> (u cos - v sin, v cos + u sin).
void turnColumns(float* m, int a, int b, float cs, float sn) {
    for (int row = 0; row < 12; row += 3) {
        const float u = m[row + a];
        const float v = m[row + b];
        m[row + a] = u * cs - v * sn;
        m[row + b] = v * cs + u * sn;
    }
}

}  // namespace

void Matrix4x3::rearmSingularReport() { singularReported = false; }

void Matrix4x3::invert() {
    float n[12];
    if (!inverseOf(m, n)) {
        setIdentity();
        return;
    }
    for (int i = 0; i < 12; ++i) {
        m[i] = n[i];
    }
}

Vector3 Matrix4x3::positionOfInverse() const {
    float n[12];
    if (!inverseOf(m, n)) {
        return {};
    }
    return {n[9], n[10], n[11]};
}

void Matrix4x3::rotateEuler(float ax, float ay, float az) {
    if (ax != 0.0f) {
        turnColumns(m, 1, 2, std::cos(ax), std::sin(ax));
    }
    if (ay != 0.0f) {
        turnColumns(m, 0, 2, std::cos(ay), std::sin(ay));
    }
    if (az != 0.0f) {
        turnColumns(m, 0, 1, std::cos(az), std::sin(az));
    }
}

void Matrix4x3::writeGlTextureMatrix(float out[16]) const {
    for (int row = 0; row < 4; ++row) {
        out[row * 4] = m[row * 3];
        out[row * 4 + 1] = m[row * 3 + 1];
        out[row * 4 + 2] = m[row * 3 + 2];
        out[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
}

void Matrix4x3::writeGlModelViewMatrix(float out[16]) const {
    for (int row = 0; row < 4; ++row) {
        out[row * 4] = m[row * 3];
        out[row * 4 + 1] = -m[row * 3 + 1];
        out[row * 4 + 2] = -m[row * 3 + 2];
        out[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
}
