#include "platform/AppWindow.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "core/ErrorLog.h"
#include "platform/VideoSystem.h"
#include "platform/VirtualInput.h"

namespace {

// The window-class registry: a class is registered once per title and kept
// for the life of the process, as the desktop keeps registered classes.
std::set<std::string>& classRegistry() {
    static std::set<std::string> registry;
    return registry;
}
int registrations = 0;

const char* const kWindowDataKey = "AppWindow";

AppWindow* windowOf(Uint32 windowId) {
    SDL_Window* w = SDL_GetWindowFromID(windowId);
    return w ? static_cast<AppWindow*>(SDL_GetWindowData(w, kWindowDataKey)) : nullptr;
}

}  // namespace

AppWindow::AppWindow(const void* previous, const char* windowTitle, int left, int top, int w, int h,
                     bool isFullscreen)
    : previousInstance(previous), clientWidth(w), clientHeight(h), x(left), y(top), fullscreen(isFullscreen) {
    std::snprintf(title, sizeof title, "%s", windowTitle ? windowTitle : "");
    if (!createWindow()) {
        logError(g_errorLog, "The window \"%s\" (%d x %d) could not be created: %s", title, w, h, SDL_GetError());
    }
    centreCursor();
}

AppWindow::~AppWindow() { destroyWindow(); }

bool AppWindow::isClassRegistered(const char* name) { return classRegistry().count(name) != 0; }
int AppWindow::registrationCount() { return registrations; }

int AppWindow::createWindow() {
    if (!VideoSystem::start()) return 0;
    if (!previousInstance && !isClassRegistered(title)) {
        classRegistry().insert(title);
        ++registrations;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_BORDERLESS;
    // Some window systems fix the pixel format with the window. One whose
    // depth buffer cannot be had (32 bits on most drivers) is retried with 24,
    // then 16 bits; the display device logs what it got.
    int depth = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    for (int tryDepth : {depth, 24, 16}) {
        if (tryDepth > depth) continue;
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, tryDepth);
        window = fullscreen ? SDL_CreateWindow(title, 0, 0, clientWidth, clientHeight, flags)
                            : SDL_CreateWindow(title, x, y, clientWidth, clientHeight, flags);
        if (window) break;
    }
    if (!window) return 0;
    SDL_SetWindowData(window, kWindowDataKey, this);
    SDL_ShowWindow(window);
    SDL_ShowCursor(SDL_DISABLE);
    return 1;
}

void AppWindow::destroyWindow() {
    if (!window) return;
    SDL_SetWindowData(window, kWindowDataKey, nullptr);
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_DestroyWindow(window);
    window = nullptr;
}

void AppWindow::centreCursor() {
    // The virtual cursor lives in client coordinates whatever the mode: the
    // input device re-centres it to the middle of the client area, so the
    // first poll must not see the window's desktop position as motion.
    VirtualInput::instance().setCursorPosition(clientWidth >> 1, clientHeight >> 1);
}

void AppWindow::handleEvent(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            quitRequested = 1;  // the window stays; start-up destroys it
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            active = 1;
            SDL_SetRelativeMouseMode(SDL_TRUE);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            active = 0;
            SDL_SetRelativeMouseMode(SDL_FALSE);
            VirtualInput::instance().releaseAllKeys();
            break;
        default:
            break;
    }
}

int AppWindow::pumpMessages() {
    SDL_Event event;
    bool haveEvent = false;
    if (!active) haveEvent = SDL_WaitEvent(&event) != 0;  // an inactive engine does not spin
    VirtualInput& input = VirtualInput::instance();
    while (haveEvent || SDL_PollEvent(&event)) {
        haveEvent = false;
        switch (event.type) {
            case SDL_QUIT:
                quitRequested = 1;
                break;
            case SDL_WINDOWEVENT:
                // Events for a window without its object (being created or
                // destroyed) get the default handling, which is none.
                if (AppWindow* target = windowOf(event.window.windowID)) target->handleEvent(event);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                input.setKey(VirtualInput::virtualKeyOfKey(event.key.keysym.sym, event.key.keysym.scancode),
                             event.type == SDL_KEYDOWN);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                input.setKey(VirtualInput::virtualKeyOfMouseButton(event.button.button),
                             event.type == SDL_MOUSEBUTTONDOWN);
                break;
            case SDL_MOUSEMOTION:
                input.moveCursor(event.motion.xrel, event.motion.yrel);
                break;
            case SDL_MOUSEWHEEL:
                input.turnWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
                break;
            default:
                break;
        }
    }
    return quitRequested;
}
