// Vector3: three floats used for points, directions, colours (r, g, b) and
// triples of Euler angles in degrees. A plain value type, copied freely.
// Products with a Matrix4x3 and the engine's space conventions are in
// motion/Matrix4x3.h. A zero-length vector normalises to zero.
#pragma once

#include <cmath>

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x, float y, float z) : x(x), y(y), z(z) {}

    float dot(const Vector3& b) const;
    Vector3 cross(const Vector3& b) const;
    float length() const;
    float distance(const Vector3& b) const;
    // Multiplies by 1/length; a zero-length vector stays zero.
    void normalise();
    // Multiplies by newLength/length; a zero-length vector stays zero.
    void setLength(float newLength);
    // (p2 - p0) x (p1 - p0), not normalised.
    static Vector3 faceNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2);

    Vector3& operator+=(const Vector3& b);
    Vector3& operator-=(const Vector3& b);
    Vector3& operator*=(float s);
};

static_assert(sizeof(Vector3) == 12, "Vector3 is three packed floats");

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vector3 operator*(float s, const Vector3& a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr bool operator==(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// ---------------------------------------------------------------------------

inline float Vector3::dot(const Vector3& b) const { return x * b.x + y * b.y + z * b.z; }

inline Vector3 Vector3::cross(const Vector3& b) const {
    return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
}

inline float Vector3::length() const { return std::sqrt(x * x + y * y + z * z); }

inline float Vector3::distance(const Vector3& b) const { return (*this - b).length(); }

inline void Vector3::normalise() { setLength(1.0f); }

inline void Vector3::setLength(float newLength) {
    const float len = length();
    if (len == 0.0f) {
        return;
    }
    *this *= newLength / len;
}

inline Vector3 Vector3::faceNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    return (p2 - p0).cross(p1 - p0);
}

inline Vector3& Vector3::operator+=(const Vector3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
}

inline Vector3& Vector3::operator-=(const Vector3& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
}

inline Vector3& Vector3::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
}
