// ColourRgba: four floats r, g, b, a, the colours lights and materials hand
// to OpenGL (data() is the float[4] glLightfv and glMaterialfv take). A plain
// value type; components are nominally 0..1 but never clamped here.
#pragma once

struct ColourRgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    const float* data() const { return &r; }
    // (r, g, b) times s; alpha kept.
    ColourRgba scaledRgb(float s) const { return {r * s, g * s, b * s, a}; }
};

static_assert(sizeof(ColourRgba) == 16, "ColourRgba is four packed floats");

constexpr bool operator==(const ColourRgba& x, const ColourRgba& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
