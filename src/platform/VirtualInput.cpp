#include "platform/VirtualInput.h"

#include <SDL.h>

VirtualInput& VirtualInput::instance() {
    static VirtualInput input;
    return input;
}

bool VirtualInput::isKeyDown(int virtualKey) const {
    if (virtualKey < 0 || virtualKey >= kKeyCount) return false;
    std::lock_guard<std::mutex> guard(lock);
    return keys[virtualKey];
}

void VirtualInput::setKey(int virtualKey, bool down) {
    if (virtualKey <= 0 || virtualKey >= kKeyCount) return;
    std::lock_guard<std::mutex> guard(lock);
    keys[virtualKey] = down;
}

void VirtualInput::releaseAllKeys() {
    std::lock_guard<std::mutex> guard(lock);
    for (bool& k : keys) k = false;
}

void VirtualInput::cursorPosition(int* x, int* y) const {
    std::lock_guard<std::mutex> guard(lock);
    *x = cursorX;
    *y = cursorY;
}

void VirtualInput::setCursorPosition(int x, int y) {
    std::lock_guard<std::mutex> guard(lock);
    cursorX = x;
    cursorY = y;
}

void VirtualInput::moveCursor(int dx, int dy) {
    std::lock_guard<std::mutex> guard(lock);
    cursorX += dx;
    cursorY += dy;
}

int VirtualInput::virtualKeyOfMouseButton(int sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return kVkLeftButton;
        case SDL_BUTTON_RIGHT: return kVkRightButton;
        case SDL_BUTTON_MIDDLE: return kVkMiddleButton;
        case SDL_BUTTON_X1: return 0x05;
        case SDL_BUTTON_X2: return 0x06;
        default: return 0;
    }
}

int VirtualInput::virtualKeyOfKeycode(int32_t key) {
    if (key >= SDLK_a && key <= SDLK_z) return 0x41 + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return 0x30 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    switch (key) {
        case SDLK_BACKSPACE: return kVkBack;
        case SDLK_TAB: return kVkTab;
        case SDLK_RETURN: case SDLK_KP_ENTER: return kVkReturn;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return kVkShift;
        case SDLK_LCTRL: case SDLK_RCTRL: return kVkControl;
        case SDLK_LALT: case SDLK_RALT: return kVkMenu;
        case SDLK_PAUSE: return 0x13;
        case SDLK_CAPSLOCK: return 0x14;
        case SDLK_ESCAPE: return kVkEscape;
        case SDLK_SPACE: return kVkSpace;
        case SDLK_PAGEUP: return 0x21;
        case SDLK_PAGEDOWN: return 0x22;
        case SDLK_END: return 0x23;
        case SDLK_HOME: return 0x24;
        case SDLK_LEFT: return kVkLeft;
        case SDLK_UP: return kVkUp;
        case SDLK_RIGHT: return kVkRight;
        case SDLK_DOWN: return kVkDown;
        case SDLK_PRINTSCREEN: return 0x2C;
        case SDLK_INSERT: return 0x2D;
        case SDLK_DELETE: return 0x2E;
        case SDLK_KP_0: return 0x60;
        case SDLK_KP_MULTIPLY: return 0x6A;
        case SDLK_KP_PLUS: return 0x6B;
        case SDLK_KP_MINUS: return 0x6D;
        case SDLK_KP_PERIOD: return 0x6E;
        case SDLK_KP_DIVIDE: return 0x6F;
        case SDLK_SEMICOLON: return 0xBA;
        case SDLK_EQUALS: return 0xBB;
        case SDLK_COMMA: return 0xBC;
        case SDLK_MINUS: return 0xBD;
        case SDLK_PERIOD: return 0xBE;
        case SDLK_SLASH: return 0xBF;
        case SDLK_BACKQUOTE: return 0xC0;
        case SDLK_LEFTBRACKET: return 0xDB;
        case SDLK_BACKSLASH: return 0xDC;
        case SDLK_RIGHTBRACKET: return 0xDD;
        case SDLK_QUOTE: return 0xDE;
        default: return 0;
    }
}
