// PicturePainter: the sample show's procedural pictures. A square or
// rectangular buffer of pixels in the picture writer's order (red, green,
// blue, alpha bytes in memory) with the few painting steps the show's
// textures need - value noise, gradients, soft discs - written as 24-bit BMP.
// A fixed seed makes every run give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/Vector3.h"

class PicturePainter {
public:
    PicturePainter(int width, int height);

    static uint32_t rgb(float r, float g, float b);  // 0..1 each, clamped
    int width() const { return w; }
    int height() const { return h; }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y * w + x)]; }
    Vector3 colourAt(int x, int y) const;
    void set(int x, int y, Vector3 colour) { at(x, y) = rgb(colour.x, colour.y, colour.z); }
    void fill(Vector3 colour);

    // Smooth value noise in 0..1 that tiles with the picture: cells a side,
    // octaves each twice as fine and half as strong.
    static float noise(float x, float y, int cells, int octaves, uint32_t seed);
    // A soft round spot: 1 at the centre falling to 0 at radius (fractions of the side).
    float spot(int x, int y, float cx, float cy, float radius) const;

    bool writeBmp(const std::string& path) const;
    const std::vector<uint32_t>& data() const { return pixels; }

private:
    int w, h;
    std::vector<uint32_t> pixels;
};
