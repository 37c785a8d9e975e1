/*
 * Keeps a w × h row-major buffer of packed pixels, with red in the low byte and alpha always 0xFF.
 * rgb and colourAt convert between those words and 0..1 colours. noise builds tiling value noise
 * from a hashed lattice, spot gives a soft falloff per pixel, and writeBmp hands the buffer to the
 * renderer's picture writer.
 */
#include "tools/show/PicturePainter.h"

#include <algorithm>
#include <cmath>

#include "render/PictureWriter.h"

PicturePainter::PicturePainter(int width, int height)
    : w(width), h(height), pixels(static_cast<size_t>(width * height), rgb(0, 0, 0)) {}

uint32_t PicturePainter::rgb(float r, float g, float b) {
    const auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    // For example, rgb(1, 0.5, 0) packs 255, 128 (lround of 127.5) and 0 as 0xFF0080FF.
    return c(r) | c(g) << 8 | c(b) << 16 | 0xFF000000u;
}

Vector3 PicturePainter::colourAt(int x, int y) const {
    // There is no bounds check, so x and y must lie inside the picture.
    const uint32_t p = pixels[static_cast<size_t>(y * w + x)];
    return {float(p & 0xFF) / 255.0f, float((p >> 8) & 0xFF) / 255.0f, float((p >> 16) & 0xFF) / 255.0f};
}

void PicturePainter::fill(Vector3 colour) { std::fill(pixels.begin(), pixels.end(), rgb(colour.x, colour.y, colour.z)); }

namespace {

float lattice(int x, int y, uint32_t seed) {
    // The hash depends only on the cell and the seed, so the same inputs always give the same
    // value in 0..1.
    uint32_t n = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    n = (n ^ (n >> 13)) * 1274126177u;
    return float((n ^ (n >> 16)) & 0xFFFF) / 65535.0f;
}

}  // namespace

float PicturePainter::noise(float x, float y, int cells, int octaves, uint32_t seed) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    // Each octave doubles cells, halves the weight and uses seed + o for a separate lattice.
    // Dividing by total keeps the result in 0..1; three octaves, for instance, total 0.875.
    // octaves must be at least 1, or the sum divides by zero.
    for (int o = 0; o < octaves; ++o, cells *= 2, weight *= 0.5f) {
        const float fx = x * float(cells), fy = y * float(cells);
        const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
        const float tx = fx - float(ix), ty = fy - float(iy);
        // The smoothstep 3t² − 2t³ gives the blend a zero slope at cell borders, hiding the
        // lattice.
        const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
        const auto v = [&](int dx, int dy) {
            // Wrapping indices modulo cells, with + cells for negatives, makes the noise repeat at
            // x and y = 1, so the picture tiles.
            return lattice(((ix + dx) % cells + cells) % cells, ((iy + dy) % cells + cells) % cells, seed + uint32_t(o));
        };
        const float top = v(0, 0) + (v(1, 0) - v(0, 0)) * sx;
        const float bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
        sum += weight * (top + (bottom - top) * sy);
        total += weight;
    }
    return sum / total;
}

float PicturePainter::spot(int x, int y, float cx, float cy, float radius) const {
    // Distances are measured from pixel centres as fractions of width and height separately, so on
    // a non-square picture the spot is elliptical in pixels. For example, d = 0.5 gives 0.25.
    const float dx = (float(x) + 0.5f) / float(w) - cx, dy = (float(y) + 0.5f) / float(h) - cy;
    const float d = std::sqrt(dx * dx + dy * dy) / radius;
    return d >= 1.0f ? 0.0f : (1.0f - d) * (1.0f - d);
}

bool PicturePainter::writeBmp(const std::string& path) const {
    return ::writeBmp(path.c_str(), pixels.data(), w, h, 1);
}
