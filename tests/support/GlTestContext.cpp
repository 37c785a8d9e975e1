/*
 * Opens a hidden SDL window with a GL context and fills the GL function table from it for pixel
 * tests. Each setup step returns early on failure, leaving context null so isValid is false and
 * the test macros skip or fail. The destructor frees the context and window and puts the stub
 * table back, so code after the test does not call into a deleted context. Reads go through the
 * same table.
 */
#include "support/GlTestContext.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/DisplayDevice.h"
#include "platform/VideoSystem.h"
#include "gl/GlApi.h"

namespace {
void* lookup(const char* name) { return SDL_GL_GetProcAddress(name); }
}  // namespace

bool isGlRequired() {
    const char* ci = std::getenv("CI");
    return ci && ci[0] && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

GlTestContext::GlTestContext(int width, int height, int depthBits, int stencilBits) : w(width), h(height) {
    // On failure window and context stay null, which the destructor and isValid both rely on.
    if (!VideoSystem::start()) return;
    // Keep the GL library loaded for the whole test run: unloading it between
    // tests makes the driver's own allocations show up as leaks of an
    // unknown module under the leak checker.
    static const bool pinned = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)pinned;
    // Requested before the window and context exist, as SDL uses GL attributes when they are
    // created.
    DisplayDevice::requestPixelFormat(32, depthBits, stencilBits);
    window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return;
    context = SDL_GL_CreateContext(window);
    if (!context) return;
    SDL_GL_MakeCurrent(window, context);
    // Function lookup happens only after the context is current.
    loadGlNative(lookup);
    DisplayDevice::loadWindowSystemFunctions();
    gl.Viewport(0, 0, width, height);
}

GlTestContext::~GlTestContext() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    // Back to the stub table so GL calls made after this object is gone do not reach the deleted
    // context.
    loadGlStub();
}

std::vector<uint8_t> GlTestContext::readRgba() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // Alignment 1 so rows are read with no padding into the w × h × 4 buffer.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

uint32_t GlTestContext::readPixel(int x, int y) const {
    uint8_t p[4] = {};
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    // ReadPixels gives R, G, B, A bytes; bytes 10, 20, 30, 255 become 0xFF0A141E.
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}
