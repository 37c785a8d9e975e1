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
    // Sets one key. A left or right Shift, Control or Alt (0xA0..0xA5) also
    // updates its shared code (0x10..0x12), which is down while either side is.
    void setKey(int virtualKey, bool down);
    void releaseAllKeys();
    // All 256 key states at one instant.
    void readKeyStates(bool (&states)[kKeyCount]) const;

    void cursorPosition(int* x, int* y) const;
    void setCursorPosition(int x, int y);
    void moveCursor(int dx, int dy);
    // Reads the cursor and puts it at (pinX, pinY) in one step, so motion
    // that arrives meanwhile is kept for the next reading.
    void takeCursorPosition(int pinX, int pinY, int* x, int* y);
    // Mouse wheel notches (positive: away from the user), summed until taken.
    void turnWheel(int notches);
    int takeWheelNotches();

    // Virtual-key code of an SDL key (its SDL_Keycode and SDL_Scancode), 0
    // when it has none. The key code decides (as the desktop's layout-aware
    // codes do); a key whose layout character has no code falls back to its
    // position on a US keyboard.
    static int virtualKeyOfKey(int32_t sdlKeycode, int sdlScancode);
    // Virtual-key code of an SDL mouse button: left 1, right 2, middle 4,
    // extra buttons 5 and 6; 0 for others.
    static int virtualKeyOfMouseButton(int sdlButton);

private:
    mutable std::mutex lock;
    bool keys[kKeyCount] = {};
    int cursorX = 0;
    int cursorY = 0;
    int wheelNotches = 0;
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
    kVkPageUp = 0x21,
    kVkPageDown = 0x22,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkF1 = 0x70,
    kVkF3 = 0x72,
    kVkF5 = 0x74,
    kVkLeftShift = 0xA0,
    kVkRightShift = 0xA1,
    kVkLeftControl = 0xA2,
    kVkRightControl = 0xA3,
    kVkLeftMenu = 0xA4,
    kVkRightMenu = 0xA5,
    kVkComma = 0xBC,
    kVkPeriod = 0xBE,
};
