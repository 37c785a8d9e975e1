/*
 * Creates the OpenGL context for an existing SDL window and tears it down again. The constructor
 * switches to the requested screen mode when fullscreen. createContext then sets the pixel-format
 * attributes, tries depth sizes from the requested one downwards, makes the first context that
 * succeeds current, and fills the GL table from the driver plus the window-system entries; on
 * failure the table gets stubs instead. release reverses all this and does nothing more on a
 * second call, so the destructor can run it after an explicit release.
 */
#include "platform/DisplayDevice.h"

#include <SDL.h>

#include "core/ErrorLog.h"
#include "gl/GlApi.h"

namespace {

void* lookupGlProc(const char* name) { return SDL_GL_GetProcAddress(name); }

// SDL returns 0 on success, while the GL table's entry returns 1 for success and 0 for failure.
int APIENTRY setSwapIntervalThroughSdl(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0; }

}  // namespace

void DisplayDevice::requestPixelFormat(int colourBits, int depthBits, int stencilBits) {
    // Only 32 is passed through; every other depth asks for 16 colour bits.
    const bool full = colourBits == 32;
    // With 32 this asks for 8-8-8 colour bits, otherwise 5-6-5, which is 16 bits; alpha is never
    // requested.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, full ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, full ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, full ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    // Only the low byte of each size is passed on.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits & 0xFF);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits & 0xFF);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

void DisplayDevice::loadWindowSystemFunctions() {
    // Swap control exists when the window system accepts the interval it already has.
    const bool swapControl = SDL_GL_SetSwapInterval(SDL_GL_GetSwapInterval()) == 0;
    gl.SwapIntervalEXT = swapControl ? setSwapIntervalThroughSdl : nullptr;
    // Range memory is a GLX service; other window systems have none.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool glx = driver && SDL_strcmp(driver, "x11") == 0;
    gl.AllocateMemoryNV =
        glx ? reinterpret_cast<decltype(gl.AllocateMemoryNV)>(lookupGlProc("glXAllocateMemoryNV")) : nullptr;
    gl.FreeMemoryNV = glx ? reinterpret_cast<decltype(gl.FreeMemoryNV)>(lookupGlProc("glXFreeMemoryNV")) : nullptr;
    // The two range-memory entries are kept as a pair: if either lookup fails both are cleared, so
    // a caller can test one of them.
    if (!gl.AllocateMemoryNV || !gl.FreeMemoryNV) {
        gl.AllocateMemoryNV = nullptr;
        gl.FreeMemoryNV = nullptr;
    }
}

DisplayDevice::DisplayDevice(SDL_Window* w, int width, int height, int colour, int depthBits, int stencilBits,
                             bool isFullscreen)
    : modeWidth(width), modeHeight(height), colourBits(colour), depth(depthBits), stencil(stencilBits),
      fullscreen(isFullscreen), window(w) {
    // Without a window no context is made: hasContext is false and swapBuffers returns 0.
    if (!window) {
        logError(g_errorLog, "No window for the display device; nothing will be drawn");
        return;
    }
    if (fullscreen) switchDisplayMode();
    createContext();
}

DisplayDevice::~DisplayDevice() { release(); }

void DisplayDevice::switchDisplayMode() {
    // A failed index query (negative) falls back to the first display.
    const int display = SDL_GetWindowDisplayIndex(window) < 0 ? 0 : SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    bool found = false;
    const int modeCount = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < modeCount && !found; ++i) {
        if (SDL_GetDisplayMode(display, i, &mode) != 0) break;
        found = mode.w == modeWidth && mode.h == modeHeight &&
                static_cast<int>(SDL_BITSPERPIXEL(mode.format)) == colourBits;
    }
    // With no mode of the exact size and colour depth, SDL picks the nearest mode for the size,
    // whatever its depth.
    if (!found) {
        SDL_DisplayMode wanted{};
        wanted.w = modeWidth;
        wanted.h = modeHeight;
        found = SDL_GetClosestDisplayMode(display, &wanted, &mode) != nullptr;
    }
    if (found && SDL_SetWindowDisplayMode(window, &mode) == 0 &&
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0) {
        return;
    }
    logWarning(g_errorLog, "No display mode %d x %d x %d; using the desktop mode", modeWidth, modeHeight,
               colourBits);
    // The window still covers the screen, at the desktop's own resolution.
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool DisplayDevice::createContext() {
    // The window system treats the sizes as minimums; a depth it cannot give
    // (32 bits on most drivers) falls back to 24, then 16, keeping the stencil.
    const int depthChoices[] = {depth & 0xFF, 24, 16};
    for (int choice : depthChoices) {
        // Choices above the request are skipped: a 32-bit request tries 32, 24, 16, while a 16-bit
        // one never asks for 24.
        if (choice > (depth & 0xFF)) continue;
        requestPixelFormat(colourBits, choice, stencil);
        glContext = SDL_GL_CreateContext(window);
        if (!glContext) continue;
        SDL_GL_MakeCurrent(window, glContext);
        int actual = choice;
        // The depth actually granted is read back, since the requested sizes are minimums;
        // depthBits then reports it.
        if (SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &actual) != 0) actual = choice;
        if (actual < (depth & 0xFF)) {
            logWarning(g_errorLog, "A %d-bit depth buffer is not available; using %d bits", depth, actual);
        }
        depth = actual;
        if (!loadGlNative(lookupGlProc)) logError(g_errorLog, "The OpenGL driver is incomplete");
        loadWindowSystemFunctions();
        return true;
    }
    logError(g_errorLog, "No OpenGL context for %d-bit colour, %d-bit depth, %d-bit stencil: %s", colourBits,
             depth, stencil, SDL_GetError());
    // With no context the GL table is filled by loadGlStub, as release does.
    loadGlStub();
    return false;
}

int DisplayDevice::swapBuffers() {
    if (!glContext) return 0;
    SDL_GL_SwapWindow(window);
    return 1;
}

void DisplayDevice::release() {
    if (glContext) {
        // The context is made non-current before it is deleted, and the table is then reset so
        // nothing keeps calling the deleted context's functions.
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
        loadGlStub();
    }
    // Leaving fullscreen returns the window to the desktop mode; clearing the flag makes a second
    // release skip this.
    if (fullscreen && window) SDL_SetWindowFullscreen(window, 0);
    fullscreen = false;
}
