// Conversions shared by the overlay's drawing: packed colours to the floats
// GL takes, and the texture side that holds an image side.
#pragma once

#include <cstdint>

// 0xAARRGGBB to red, green, blue, alpha, each channel / 256 (so 0xFF gives 0.99609375).
inline void unpackColour(uint32_t colour, float rgba[4]) {
    rgba[0] = static_cast<float>((colour >> 16) & 255) / 256.0f;
    rgba[1] = static_cast<float>((colour >> 8) & 255) / 256.0f;
    rgba[2] = static_cast<float>(colour & 255) / 256.0f;
    rgba[3] = static_cast<float>(colour >> 24) / 256.0f;
}

// The smallest power of two at least side (1 for side <= 1).
inline int textureSideFor(int side) {
    int p = 1;
    while (p < side) p *= 2;
    return p;
}
