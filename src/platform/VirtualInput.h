// VirtualInput: the platform layer's stand-in for the desktop's asynchronous key
// state and cursor. The event pump (main thread) writes a table of 256
// virtual-key states from key and mouse-button events and adds relative mouse
// motion to a virtual cursor; the input device's polling threads read them.
// Every access takes the table's lock.
#pragma once

#include <cstdint>
#include <mutex>

class VirtualInput {
public:
    static constexpr int kKeyCount = 256;

    static VirtualInput& instance();

    // Key state of a virtual-key code (0..255); false for other codes.
    bool isKeyDown(int virtualKey) const;
    void setKey(int virtualKey, bool down);
    void releaseAllKeys();

    void cursorPosition(int* x, int* y) const;
    void setCursorPosition(int x, int y);
    void moveCursor(int dx, int dy);

    // Virtual-key code of an SDL key code (SDL_Keycode), 0 when it has none.
    static int virtualKeyOfKeycode(int32_t sdlKeycode);
    // Virtual-key code of an SDL mouse button (1 left, 2 middle, 3 right): 1, 4, 2.
    static int virtualKeyOfMouseButton(int sdlButton);

private:
    mutable std::mutex lock;
    bool keys[kKeyCount] = {};
    int cursorX = 0;
    int cursorY = 0;
};

// Virtual-key codes the engine names.
enum VirtualKeyCode {
    kVkLeftButton = 0x01,
    kVkRightButton = 0x02,
    kVkMiddleButton = 0x04,
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkF1 = 0x70,
};
