#include "platform/VideoSystem.h"

#include <SDL.h>

#include <cstring>

#include "app/ErrorLog.h"

namespace {
bool started = false;
bool headless = false;
}  // namespace

bool VideoSystem::start() {
    if (started) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
        started = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        headless = driver && std::strcmp(driver, "offscreen") == 0;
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
    return true;
}

void VideoSystem::stop() {
    if (!started) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    started = false;
}

bool VideoSystem::isHeadless() { return headless; }
