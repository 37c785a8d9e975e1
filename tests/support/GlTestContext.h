// GlTestContext: a real GL context on Mesa for rendering tests, on SDL's
// offscreen driver (no display needed). Fills the GL table natively; pixels
// are read back with readPixel / readRgba.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

class GlTestContext {
public:
    GlTestContext(int width = 64, int height = 64, int depthBits = 24, int stencilBits = 8);
    ~GlTestContext();
    bool isValid() const { return context != nullptr; }
    int width() const { return w; }
    int height() const { return h; }
    // 0xAARRGGBB of pixel (x, y), y counted from the bottom like GL.
    uint32_t readPixel(int x, int y) const;
    // Whole frame, RGBA bytes, bottom row first.
    std::vector<uint8_t> readRgba() const;

private:
    SDL_Window* window = nullptr;
    void* context = nullptr;
    int w;
    int h;
};

// Skips the current test when no GL context can be made.
#define HV_REQUIRE_GL(ctx)                                              \
    if (!(ctx).isValid()) GTEST_SKIP() << "no OpenGL context available"
