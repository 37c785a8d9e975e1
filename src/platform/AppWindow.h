// AppWindow: the engine's only top-level window. It registers its window class
// (once per title), creates the window as a fullscreen popup or a captioned
// desktop window, keeps the active and quit flags the main loops read, and
// drains the event queue once per frame. Start-up builds one for the menu and
// one for the scene, never both at once. Main thread only.
#pragma once

struct SDL_Window;
union SDL_Event;

class AppWindow {
public:
    static constexpr int kMaxTitleLength = 255;

    // Stores the fields, creates the window and centres the cursor. A failed
    // creation is logged; window() then stays null. A non-zero previousInstance
    // means the class is taken as registered already.
    AppWindow(const void* previousInstance, const char* title, int x, int y, int width, int height,
              bool fullscreen);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // 1 on success, 0 when class registration or window creation failed.
    int createWindow();
    void destroyWindow();
    // Processes every queued event (blocking for the first while inactive);
    // returns the quit flag.
    int pumpMessages();
    int isActive() const { return active; }
    int isQuitRequested() const { return quitRequested; }
    SDL_Window* windowHandle() const { return window; }
    int width() const { return clientWidth; }
    int height() const { return clientHeight; }
    bool isFullscreen() const { return fullscreen; }

    // The per-window part of event handling (window events, focus, close).
    void handleEvent(const SDL_Event& event);

    // Whether the class named title is registered (tests).
    static bool isClassRegistered(const char* title);
    // How many registrations have happened (tests).
    static int registrationCount();

private:
    void centreCursor();

    const void* previousInstance;
    SDL_Window* window = nullptr;
    int active = 1;
    char title[kMaxTitleLength + 1] = {};
    int clientWidth;
    int clientHeight;
    int x;
    int y;
    bool fullscreen;
    int quitRequested = 0;
};
