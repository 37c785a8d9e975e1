/*
 * Opens an offscreen window and GL context, skipping the benchmark at the first step that fails;
 * ready is set only once a context exists, and only then does the destructor tear down.
 */
#include "BenchWindow.h"

#include <cstdlib>

#include "platform/AppWindow.h"
#include "platform/DisplayDevice.h"
#include "platform/VideoSystem.h"

BenchWindow::BenchWindow(benchmark::State& state, int width, int height) {
    // Overwrite flag 0: a driver already set in the environment wins.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!VideoSystem::start()) {
        state.SkipWithError("no video system");
        return;
    }
    DisplayDevice::requestPixelFormat(32, 24, 8);
    window = std::make_unique<AppWindow>(nullptr, "halvorine-bench", 0, 0, width, height, false);
    display = std::make_unique<DisplayDevice>(window->windowHandle(), width, height, 32, 24, 8, false);
    if (!display->hasContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    ready = true;
}

BenchWindow::~BenchWindow() {
    if (!ready) return;
    display->release();
    window->destroyWindow();
}
