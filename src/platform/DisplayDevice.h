// DisplayDevice: binds an OpenGL context to the AppWindow. It switches the
// screen mode for fullscreen use, asks for the pixel format the settings
// describe, creates and activates the context (filling the GL table),
// presents frames, and on release undoes all of it. It issues no drawing
// calls: whoever draws (the render context) clears the buffers before the
// first frame is shown. One per window, main thread only.
#pragma once

struct SDL_Window;

class DisplayDevice {
public:
    // Sets the window-system attributes for the pixel format the device will
    // ask for. Call before creating the window: some window systems fix the
    // format when the window is made.
    static void requestPixelFormat(int colourBits, int depthBits, int stencilBits);
    // Fills the window-system entries of the GL table (swap interval, range
    // memory) for the current context; null where the window system lacks them.
    static void loadWindowSystemFunctions();

    DisplayDevice(SDL_Window* window, int width, int height, int colourBits, int depthBits, int stencilBits,
                  bool fullscreen);
    ~DisplayDevice();
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    void release();
    int swapBuffers();
    bool hasContext() const { return glContext != nullptr; }
    int width() const { return modeWidth; }
    int height() const { return modeHeight; }
    int stencilBits() const { return stencil; }
    // The depth bits the context was made with (after any fallback).
    int depthBits() const { return depth; }

private:
    void switchDisplayMode();
    bool createContext();

    int modeWidth;
    int modeHeight;
    int colourBits;
    int depth;
    int stencil;
    bool fullscreen;
    SDL_Window* window;
    void* glContext = nullptr;
};
