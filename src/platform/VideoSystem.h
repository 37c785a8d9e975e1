// VideoSystem: starts the window system once per process. When no display can
// be opened it says so in the log and falls back to SDL's offscreen driver, so
// the engine runs headless (GL through EGL, llvmpipe) instead of failing.
#pragma once

class VideoSystem {
public:
    // Starts video on first use; returns false only when even the offscreen
    // driver is unavailable.
    static bool start();
    // Closes the window system for good; call once, at process exit.
    static void stop();
    static bool isHeadless();
};
