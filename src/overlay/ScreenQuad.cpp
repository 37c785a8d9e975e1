/*
 * Clips a screen-fraction rectangle together with its texture rectangle, and writes both as four
 * strip vertices for the render context.
 */
#include "overlay/ScreenQuad.h"

bool ScreenQuad::clip(const ClipRect& rect) {
    if (!(x0 < x1) || !(y0 < y1)) return false;
    // Texture units per screen unit, taken before any edge moves. Example: x0 = -0.5, x1 = 0.5, u0
    // = 0, u1 = 1 gives du = 1, and clipping at left 0 sets u0 = 0.5.
    const float du = (u1 - u0) / (x1 - x0);
    const float dv = (v1 - v0) / (y1 - y0);
    if (x0 < rect.left) {
        u0 += (rect.left - x0) * du;
        x0 = rect.left;
    }
    if (x1 > rect.right) {
        u1 -= (x1 - rect.right) * du;
        x1 = rect.right;
    }
    if (y0 < rect.top) {
        v0 += (rect.top - y0) * dv;
        y0 = rect.top;
    }
    if (y1 > rect.bottom) {
        v1 -= (y1 - rect.bottom) * dv;
        y1 = rect.bottom;
    }
    return x0 < x1 && y0 < y1;
}

void ScreenQuad::writePositions(float* out, const float* viewport) const {
    const float ex = viewport ? viewport[2] - viewport[0] : 1.0f;
    const float ey = viewport ? viewport[3] - viewport[1] : 1.0f;
    // Only the viewport's extent is used; with a full-screen view, 0 maps to -1 and 1 maps to 1.
    const float left = (x0 - 0.5f) * 2.0f / ex;
    const float right = (x1 - 0.5f) * 2.0f / ex;
    const float top = (y0 - 0.5f) * 2.0f / ey;
    const float bottom = (y1 - 0.5f) * 2.0f / ey;
    const float corners[12] = {left, top, 0.0f, left, bottom, 0.0f, right, top, 0.0f, right, bottom, 0.0f};
    for (int i = 0; i < 12; ++i) out[i] = corners[i];
}

void ScreenQuad::writeTextureCoordinates(float* out) const {
    const float uv[8] = {u0, v0, u0, v1, u1, v0, u1, v1};
    for (int i = 0; i < 8; ++i) out[i] = uv[i];
}
