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

// Whether a test that needs a window or a GL context must fail without one:
// under CI (the environment variable CI set to anything but "", "0" or
// "false"), so a machine without Mesa cannot pass with no pixel test run.
bool isGlRequired();

// Ends the current test for want of a window or GL context: a failure under
// CI, else a skip.
#define HV_SKIP_WITHOUT_GL(reason)                                                  \
    do {                                                                            \
        if (isGlRequired()) FAIL() << (reason) << " (required under CI)";           \
        GTEST_SKIP() << (reason);                                                   \
    } while (0)

// Ends the current test (see HV_SKIP_WITHOUT_GL) when no GL context was made.
#define HV_REQUIRE_GL(ctx)                                                          \
    do {                                                                            \
        if (!(ctx).isValid()) HV_SKIP_WITHOUT_GL("no OpenGL context available");    \
    } while (0)
