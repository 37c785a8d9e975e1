// ScreenQuad: one axis-aligned rectangle of the 2D layer in screen fractions
// ((0, 0) top left, (1, 1) bottom right) with the texture rectangle it shows,
// and the two steps every overlay quad goes through: clipping against a clip
// rectangle (the texture edge follows a moved edge by the same proportion of
// its span) and the conversion to the coordinates drawn under the render
// context's screen view. A value type; no GL.
#pragma once

// A clip rectangle in screen fractions. The Overlay always passes the screen.
struct ClipRect {
    float left = 0.0f;
    float right = 1.0f;
    float top = 0.0f;
    float bottom = 1.0f;
};

struct ScreenQuad {
    float x0, y0, x1, y1;  // screen fractions, x0 < x1 and y0 < y1 for a visible quad
    float u0, v0, u1, v1;  // texture coordinates at (x0, y0) and (x1, y1)

    // Cuts the quad to clip; false when nothing is left (also for NaN edges).
    bool clip(const ClipRect& rect);
    // Four vertices (x, y, z) in strip order top-left, bottom-left,
    // top-right, bottom-right, for the current viewport rectangle (x0, y0,
    // x1, y1; null for the whole screen): each fraction v becomes
    // (v - 0.5) * 2 / e with e the viewport's extent; the screen view's flip
    // turns y.
    void writePositions(float* out, const float* viewport) const;
    // The texture coordinates of the four vertices, in the same order.
    void writeTextureCoordinates(float* out) const;
};
