#include "platform/VideoSystem.h"

#include <SDL.h>

#include <cstring>

#include "core/ErrorLog.h"

namespace {
bool started = false;
bool headless = false;

// The GL library stays loaded from the first start to process exit. The menu
// and scene windows come and go; reloading the driver between them costs
// time, and a driver unloaded before exit leaves its own allocations behind
// as anonymous leaks for the leak checker.
void pinGlLibrary() {
    static const bool pinned = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)pinned;
}
}  // namespace

bool VideoSystem::start() {
    if (started) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
        started = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        headless = driver && std::strcmp(driver, "offscreen") == 0;
        pinGlLibrary();
        return true;
    }
    logWarning(g_errorLog, "No display could be opened (%s); running headless", SDL_GetError());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_VideoInit("offscreen") != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        logError(g_errorLog, "The offscreen video driver failed too (%s)", SDL_GetError());
        return false;
    }
    started = true;
    headless = true;
    pinGlLibrary();
    return true;
}

void VideoSystem::stop() {
    if (!started) return;
    SDL_Quit();
    started = false;
}

bool VideoSystem::isHeadless() { return headless; }
