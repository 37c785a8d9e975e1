// Packing of colour channels into a Picture's 32-bit pixel words in either
// byte order (PictureReader.h): order 1 has red in the low byte, order 0 blue.
#pragma once

#include <cstdint>

inline uint32_t packPixel(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, int rgbaOrder) {
    return rgbaOrder ? red | green << 8 | blue << 16 | alpha << 24 : blue | green << 8 | red << 16 | alpha << 24;
}

// A 16-bit 5-5-5 value (bit 15 ignored), each channel shifted up to 8 bits; alpha 0.
inline uint32_t unpack555(uint32_t p, int rgbaOrder) {
    return packPixel(((p >> 10) & 31) << 3, ((p >> 5) & 31) << 3, (p & 31) << 3, 0, rgbaOrder);
}

// A 16-bit 5-6-5 value, each channel shifted up to 8 bits; alpha 0.
inline uint32_t unpack565(uint32_t p, int rgbaOrder) {
    return packPixel(((p >> 11) & 31) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3, 0, rgbaOrder);
}
