#include "tools/MenuImageCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/PictureWriter.h"
#include "tools/OutputBatch.h"

namespace {

constexpr uint32_t kKey = 0x00FF00;  // the colour key: transparent

uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// Mixes a into b by t (0 all b, 1 all a).
uint32_t mix(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(cb + (ca - cb) * t)) << shift;
    }
    return out;
}

struct Canvas {
    int width;
    int height;
    std::vector<uint32_t> pixels;

    Canvas(int w, int h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }

    // Signed distance from the pixel centre (x, y) to a rounded rectangle
    // inset by inset from the canvas edges, corners of radius r.
    float roundedDistance(int x, int y, float inset, float r) const {
        const float px = static_cast<float>(x) + 0.5f;
        const float py = static_cast<float>(y) + 0.5f;
        const float hx = static_cast<float>(width) * 0.5f - inset - r;
        const float hy = static_cast<float>(height) * 0.5f - inset - r;
        const float dx = std::max(std::fabs(px - static_cast<float>(width) * 0.5f) - hx, 0.0f);
        const float dy = std::max(std::fabs(py - static_cast<float>(height) * 0.5f) - hy, 0.0f);
        const float ox = std::fabs(px - static_cast<float>(width) * 0.5f) - hx;
        const float oy = std::fabs(py - static_cast<float>(height) * 0.5f) - hy;
        const float outside = std::sqrt(dx * dx + dy * dy);
        return (outside > 0.0f ? outside : std::max(ox, oy)) - r;
    }

    // A rounded box: border colour on the rim, fill shaded from top to bottom
    // inside; outside stays as it is. The outer edge is not blended, so the
    // colour key stays pure.
    void roundedBox(float radius, float border, uint32_t rim, uint32_t top, uint32_t bottom) {
        for (int y = 0; y < height; ++y) {
            const uint32_t fill = mix(bottom, top, static_cast<float>(y) / static_cast<float>(height - 1));
            for (int x = 0; x < width; ++x) {
                const float d = roundedDistance(x, y, 0.0f, radius);
                if (d > 0.0f) continue;
                at(x, y) = d > -border ? rim : mix(rim, fill, d + border + 1.0f);
            }
        }
    }

    // A disc of radius r at the centre, blended over what is there inside a
    // one-pixel rim; pixels beyond the radius stay unchanged.
    void disc(float r, uint32_t colour) {
        const float c = static_cast<float>(width) * 0.5f;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - c;
                const float dy = static_cast<float>(y) + 0.5f - c;
                const float d = std::sqrt(dx * dx + dy * dy) - r;
                if (d >= 0.5f) continue;
                if (at(x, y) == kKey) {
                    if (d <= 0.0f) at(x, y) = colour;
                } else {
                    at(x, y) = mix(colour, at(x, y), 0.5f - d);
                }
            }
        }
    }

    bool write(const std::string& dir, const char* name) const {
        const std::string path = dir + "/" + name;
        return writeBmp(path.c_str(), pixels.data(), width, height, 1);
    }
};

bool writeRadio(const std::string& dir, const char* name, bool on, bool hover) {
    Canvas c(24, 24, kKey);
    c.disc(11.0f, hover ? rgb(150, 200, 255) : rgb(110, 130, 160));
    c.disc(9.0f, rgb(24, 32, 48));
    if (on) c.disc(5.5f, hover ? rgb(140, 220, 255) : rgb(80, 180, 255));
    return c.write(dir, name);
}

bool writeButton(const std::string& dir, const char* name, uint32_t rim, uint32_t top, uint32_t bottom) {
    Canvas c(200, 48, kKey);
    c.roundedBox(12.0f, 2.0f, rim, top, bottom);
    return c.write(dir, name);
}

bool writePanel(const std::string& dir, const char* name, int w, int h) {
    Canvas c(w, h, kKey);
    c.roundedBox(10.0f, 2.0f, rgb(70, 90, 125), rgb(34, 44, 66), rgb(22, 28, 44));
    return c.write(dir, name);
}

bool writeField(const std::string& dir) {
    Canvas c(360, 32, kKey);
    c.roundedBox(4.0f, 1.0f, rgb(110, 130, 160), rgb(10, 14, 22), rgb(16, 22, 34));
    return c.write(dir, "field.bmp");
}

// An arrow pointer with its tip at the top-left corner.
bool writePointer(const std::string& dir) {
    Canvas c(16, 24, kKey);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The arrow: inside the two edges from the tip, above the base line.
            const bool body = x <= y && x + y / 2 <= 15 && y <= 17;
            const bool tail = x >= 5 && x <= 8 && y >= 13 && y <= 22 && x - 5 <= (y - 13) / 2 + 1;
            if (!body && !tail) continue;
            const bool edge = x == 0 || x == y || x + y / 2 >= 14 || y == 17 || (tail && !body);
            c.at(x, y) = edge ? rgb(0, 0, 0) : rgb(255, 255, 255);
        }
    }
    return c.write(dir, "pointer.bmp");
}

}  // namespace

int runMenuImages(int argc, char** argv) {
    if (argc != 1) return 2;
    // Drawn into a staging folder and put in place only when every picture is written.
    OutputBatch batch;
    std::string error;
    const std::string dir = batch.stagingFolderFor(argv[0], &error);
    bool ok = !dir.empty();
    ok &= writeRadio(dir, "radio_off.bmp", false, false);
    ok &= writeRadio(dir, "radio_on.bmp", true, false);
    ok &= writeRadio(dir, "radio_hover_off.bmp", false, true);
    ok &= writeRadio(dir, "radio_hover_on.bmp", true, true);
    ok &= writeButton(dir, "button_off.bmp", rgb(90, 120, 170), rgb(60, 84, 130), rgb(36, 52, 86));
    ok &= writeButton(dir, "button_hover.bmp", rgb(150, 200, 255), rgb(80, 112, 170), rgb(48, 70, 116));
    ok &= writeButton(dir, "button_on.bmp", rgb(200, 230, 255), rgb(40, 60, 100), rgb(70, 100, 160));
    ok &= writePanel(dir, "panel_large.bmp", 400, 230);
    ok &= writePanel(dir, "panel_small.bmp", 400, 120);
    ok &= writeField(dir);
    ok &= writePointer(dir);
    if (!ok || !batch.commit(&error)) {
        std::fprintf(stderr, "halvorine-tool: cannot write the menu images into %s%s%s\n", argv[0],
                     error.empty() ? "" : ": ", error.c_str());
        return 1;
    }
    std::printf("menu images written to %s\n", argv[0]);
    return 0;
}
