// Frustum tests in view space (x right, y down, z forwards). The sides of the
// frustum are slopes: a point is inside when xMin <= x/z <= xMax and
// yMin <= y/z <= yMax. A corner behind the near plane has no meaningful slope,
// so the possibly-visible test replaces it by the points where its edges to
// corners in front cross the near plane. Each point adds its outcode to a
// running sum with one 4-bit field per plane (far 1, left 16, right 256,
// lower 4096, upper 65536); the box is outside when some field counts every
// point. A box yields at most ten points, so no field overflows.
#include "motion/BoundingBox.h"

#include <cmath>
#include <cstdint>

namespace {

uint32_t slopeCode(float u, float v, const FrustumBox& f) {
    return (u < f.xMin ? 0x10u : 0u) + (u > f.xMax ? 0x100u : 0u) + (v < f.yMin ? 0x1000u : 0u) +
           (v > f.yMax ? 0x10000u : 0u);
}

}  // namespace

BoundingBox::BoundingBox() { reset(); }

void BoundingBox::reset() {
    minX = minY = minZ = kEmptyMinimum;
    maxX = maxY = maxZ = -kEmptyMinimum;
}

void BoundingBox::setMinimum(float x, float y, float z) {
    minX = x;
    minY = y;
    minZ = z;
}

void BoundingBox::setMaximum(float x, float y, float z) {
    maxX = x;
    maxY = y;
    maxZ = z;
}

void BoundingBox::extend(const Vector3& p) {
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
    if (p.z < minZ) minZ = p.z;
    if (p.z > maxZ) maxZ = p.z;
}

void BoundingBox::grow(float d) {
    minX -= d;
    minY -= d;
    minZ -= d;
    maxX += d;
    maxY += d;
    maxZ += d;
}

void BoundingBox::makeCorners() {
    corners[0] = {minX, minY, minZ};
    corners[1] = {maxX, minY, minZ};
    corners[2] = {maxX, maxY, minZ};
    corners[3] = {minX, maxY, minZ};
    corners[4] = {minX, minY, maxZ};
    corners[5] = {maxX, minY, maxZ};
    corners[6] = {maxX, maxY, maxZ};
    corners[7] = {minX, maxY, maxZ};
}

Vector3 BoundingBox::centre() const {
    return {(minX + maxX) / 2.0f, (minY + maxY) / 2.0f, (minZ + maxZ) / 2.0f};
}

float BoundingBox::diagonal() const { return (maximum() - minimum()).length(); }

bool BoundingBox::isPossiblyVisible(const Matrix4x3& modelView, const FrustumBox& frustum) const {
    Vector3 p[kCornerCount];
    for (int i = 0; i < kCornerCount; ++i) {
        p[i] = modelView.transformPoint(corners[i]);
    }
    const float nearZ = frustum.zMin;
    uint32_t sum = 0;
    uint32_t points = 0;
    for (int i = 0; i < kCornerCount; ++i) {
        const Vector3& c = p[i];
        if (c.z >= nearZ) {
            sum += (c.z > frustum.zMax ? 1u : 0u) + slopeCode(c.x / c.z, c.y / c.z, frustum);
            if (sum == 0) {
                return true;
            }
            ++points;
            continue;
        }
        for (int n : kNeighbours[i]) {
            const Vector3& q = p[n];
            if (q.z > nearZ) {
                const float t = (nearZ - c.z) / (q.z - c.z);
                const float u = (c.x + (q.x - c.x) * t) / nearZ;
                const float v = (c.y + (q.y - c.y) * t) / nearZ;
                sum += slopeCode(u, v, frustum);
                if (sum == 0) {
                    return true;
                }
                ++points;
            }
        }
    }
    if (points == 0) {
        return false;  // wholly behind the near plane
    }
    for (int field = 0; field < 5; ++field) {
        if (((sum >> (4 * field)) & 0xFu) == points) {
            return false;  // every point outside one plane
        }
    }
    return true;
}

bool BoundingBox::isEntirelyInside(const Matrix4x3& modelView, const FrustumBox& frustum) const {
    for (const Vector3& corner : corners) {
        const Vector3 c = modelView.transformPoint(corner);
        if (c.z < frustum.zMin || c.z > frustum.zMax) {
            return false;
        }
        const float u = c.x / c.z;
        const float v = c.y / c.z;
        if (u < frustum.xMin || u > frustum.xMax || v < frustum.yMin || v > frustum.yMax) {
            return false;
        }
    }
    return true;
}
