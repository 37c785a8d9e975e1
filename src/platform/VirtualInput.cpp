/*
 * Translates SDL key and mouse-button codes into virtual-key codes through lookup tables built at
 * compile time. It also keeps one process-wide, mutex-guarded record of key states, cursor
 * position and wheel notches. Event handling writes through setKey, moveCursor and turnWheel;
 * readers use isKeyDown, readKeyStates and the take methods, which read and reset in one step.
 * Sided modifiers also keep a shared code that is down while either side is.
 */
#include "platform/VirtualInput.h"

#include <SDL.h>

namespace {

// The one key table: each SDL key with a virtual-key code, by its position
// (scancode) and by the character it gives on a US layout (0 for none).
struct KeyRow {
    SDL_Scancode scancode;
    // A value of 0 keeps the row out of the character lookup, so the key is found only by its
    // scancode.
    SDL_Keycode character;
    uint8_t virtualKey;
};

// Several rows may share a virtual key (three Return keys, two mute keys); the lookups keep the
// last row written for each index.
constexpr KeyRow kKeyTable[] = {
    // Letters and the digit row (SDL gives digits on every layout).
    {SDL_SCANCODE_A, SDLK_a, 'A'}, {SDL_SCANCODE_B, SDLK_b, 'B'}, {SDL_SCANCODE_C, SDLK_c, 'C'},
    {SDL_SCANCODE_D, SDLK_d, 'D'}, {SDL_SCANCODE_E, SDLK_e, 'E'}, {SDL_SCANCODE_F, SDLK_f, 'F'},
    {SDL_SCANCODE_G, SDLK_g, 'G'}, {SDL_SCANCODE_H, SDLK_h, 'H'}, {SDL_SCANCODE_I, SDLK_i, 'I'},
    {SDL_SCANCODE_J, SDLK_j, 'J'}, {SDL_SCANCODE_K, SDLK_k, 'K'}, {SDL_SCANCODE_L, SDLK_l, 'L'},
    {SDL_SCANCODE_M, SDLK_m, 'M'}, {SDL_SCANCODE_N, SDLK_n, 'N'}, {SDL_SCANCODE_O, SDLK_o, 'O'},
    {SDL_SCANCODE_P, SDLK_p, 'P'}, {SDL_SCANCODE_Q, SDLK_q, 'Q'}, {SDL_SCANCODE_R, SDLK_r, 'R'},
    {SDL_SCANCODE_S, SDLK_s, 'S'}, {SDL_SCANCODE_T, SDLK_t, 'T'}, {SDL_SCANCODE_U, SDLK_u, 'U'},
    {SDL_SCANCODE_V, SDLK_v, 'V'}, {SDL_SCANCODE_W, SDLK_w, 'W'}, {SDL_SCANCODE_X, SDLK_x, 'X'},
    {SDL_SCANCODE_Y, SDLK_y, 'Y'}, {SDL_SCANCODE_Z, SDLK_z, 'Z'},
    {SDL_SCANCODE_0, SDLK_0, '0'}, {SDL_SCANCODE_1, SDLK_1, '1'}, {SDL_SCANCODE_2, SDLK_2, '2'},
    {SDL_SCANCODE_3, SDLK_3, '3'}, {SDL_SCANCODE_4, SDLK_4, '4'}, {SDL_SCANCODE_5, SDLK_5, '5'},
    {SDL_SCANCODE_6, SDLK_6, '6'}, {SDL_SCANCODE_7, SDLK_7, '7'}, {SDL_SCANCODE_8, SDLK_8, '8'},
    {SDL_SCANCODE_9, SDLK_9, '9'},
    // Editing and control keys.
    {SDL_SCANCODE_CANCEL, 0, 0x03},
    {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kVkBack},
    {SDL_SCANCODE_TAB, SDLK_TAB, kVkTab},
    {SDL_SCANCODE_CLEAR, 0, 0x0C},
    {SDL_SCANCODE_RETURN, SDLK_RETURN, kVkReturn},
    {SDL_SCANCODE_RETURN2, 0, kVkReturn},
    {SDL_SCANCODE_KP_ENTER, 0, kVkReturn},
    {SDL_SCANCODE_PAUSE, 0, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0, 0x14},
    {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kVkEscape},
    {SDL_SCANCODE_SPACE, SDLK_SPACE, kVkSpace},
    {SDL_SCANCODE_PAGEUP, 0, kVkPageUp},
    {SDL_SCANCODE_PAGEDOWN, 0, kVkPageDown},
    {SDL_SCANCODE_END, 0, 0x23},
    {SDL_SCANCODE_HOME, 0, 0x24},
    {SDL_SCANCODE_LEFT, 0, kVkLeft},
    {SDL_SCANCODE_UP, 0, kVkUp},
    {SDL_SCANCODE_RIGHT, 0, kVkRight},
    {SDL_SCANCODE_DOWN, 0, kVkDown},
    {SDL_SCANCODE_SELECT, 0, 0x29},
    {SDL_SCANCODE_EXECUTE, 0, 0x2B},
    {SDL_SCANCODE_PRINTSCREEN, 0, 0x2C},
    {SDL_SCANCODE_INSERT, 0, kVkInsert},
    {SDL_SCANCODE_DELETE, SDLK_DELETE, kVkDelete},
    {SDL_SCANCODE_HELP, 0, 0x2F},
    {SDL_SCANCODE_LGUI, 0, 0x5B},
    {SDL_SCANCODE_RGUI, 0, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0, 0x5D},
    {SDL_SCANCODE_SLEEP, 0, 0x5F},
    // Keypad.
    {SDL_SCANCODE_KP_0, 0, 0x60}, {SDL_SCANCODE_KP_1, 0, 0x61}, {SDL_SCANCODE_KP_2, 0, 0x62},
    {SDL_SCANCODE_KP_3, 0, 0x63}, {SDL_SCANCODE_KP_4, 0, 0x64}, {SDL_SCANCODE_KP_5, 0, 0x65},
    {SDL_SCANCODE_KP_6, 0, 0x66}, {SDL_SCANCODE_KP_7, 0, 0x67}, {SDL_SCANCODE_KP_8, 0, 0x68},
    {SDL_SCANCODE_KP_9, 0, 0x69},
    {SDL_SCANCODE_KP_MULTIPLY, 0, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0, 0x6B},
    {SDL_SCANCODE_KP_COMMA, 0, 0x6C},
    {SDL_SCANCODE_SEPARATOR, 0, 0x6C},
    {SDL_SCANCODE_KP_MINUS, 0, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0, 0x6E},
    {SDL_SCANCODE_KP_DIVIDE, 0, 0x6F},
    // Function keys.
    {SDL_SCANCODE_F1, 0, 0x70}, {SDL_SCANCODE_F2, 0, 0x71}, {SDL_SCANCODE_F3, 0, 0x72},
    {SDL_SCANCODE_F4, 0, 0x73}, {SDL_SCANCODE_F5, 0, 0x74}, {SDL_SCANCODE_F6, 0, 0x75},
    {SDL_SCANCODE_F7, 0, 0x76}, {SDL_SCANCODE_F8, 0, 0x77}, {SDL_SCANCODE_F9, 0, 0x78},
    {SDL_SCANCODE_F10, 0, 0x79}, {SDL_SCANCODE_F11, 0, 0x7A}, {SDL_SCANCODE_F12, 0, 0x7B},
    {SDL_SCANCODE_F13, 0, 0x7C}, {SDL_SCANCODE_F14, 0, 0x7D}, {SDL_SCANCODE_F15, 0, 0x7E},
    {SDL_SCANCODE_F16, 0, 0x7F}, {SDL_SCANCODE_F17, 0, 0x80}, {SDL_SCANCODE_F18, 0, 0x81},
    {SDL_SCANCODE_F19, 0, 0x82}, {SDL_SCANCODE_F20, 0, 0x83}, {SDL_SCANCODE_F21, 0, 0x84},
    {SDL_SCANCODE_F22, 0, 0x85}, {SDL_SCANCODE_F23, 0, 0x86}, {SDL_SCANCODE_F24, 0, 0x87},
    // Locks and modifiers (each side sets its shared code too, see setKey).
    {SDL_SCANCODE_NUMLOCKCLEAR, 0, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0, 0x91},
    {SDL_SCANCODE_LSHIFT, 0, kVkLeftShift},
    {SDL_SCANCODE_RSHIFT, 0, kVkRightShift},
    {SDL_SCANCODE_LCTRL, 0, kVkLeftControl},
    {SDL_SCANCODE_RCTRL, 0, kVkRightControl},
    {SDL_SCANCODE_LALT, 0, kVkLeftMenu},
    {SDL_SCANCODE_RALT, 0, kVkRightMenu},
    // Browser, volume, media and launch keys.
    {SDL_SCANCODE_AC_BACK, 0, 0xA6},
    {SDL_SCANCODE_AC_FORWARD, 0, 0xA7},
    {SDL_SCANCODE_AC_REFRESH, 0, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0, 0xA9},
    {SDL_SCANCODE_AC_SEARCH, 0, 0xAA},
    {SDL_SCANCODE_AC_BOOKMARKS, 0, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0, 0xAC},
    {SDL_SCANCODE_MUTE, 0, 0xAD},
    {SDL_SCANCODE_AUDIOMUTE, 0, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0, 0xAF},
    {SDL_SCANCODE_AUDIONEXT, 0, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0, 0xB3},
    {SDL_SCANCODE_MAIL, 0, 0xB4},
    {SDL_SCANCODE_MEDIASELECT, 0, 0xB5},
    {SDL_SCANCODE_COMPUTER, 0, 0xB6},
    {SDL_SCANCODE_CALCULATOR, 0, 0xB7},
    // Punctuation (the US layout's places; other layouts go by character).
    {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, SDLK_COMMA, kVkComma},
    {SDL_SCANCODE_MINUS, SDLK_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, SDLK_PERIOD, kVkPeriod},
    {SDL_SCANCODE_SLASH, SDLK_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0xE2},
    {SDL_SCANCODE_CRSEL, 0, 0xF7},
    {SDL_SCANCODE_EXSEL, 0, 0xF8},
};

// Direct lookups built from the table at compile time.
struct KeyLookup {
    // Indexed by scancode; 0 where no row names it.
    uint8_t byScancode[SDL_NUM_SCANCODES];
    // Indexed by keycodes below 128, the ASCII characters.
    uint8_t byCharacter[128];
};

constexpr KeyLookup buildKeyLookup() {
    // Value-initialised, so every index that no row fills stays 0, the code for no key.
    KeyLookup lookup{};
    for (const KeyRow& row : kKeyTable) {
        lookup.byScancode[row.scancode] = row.virtualKey;
        // The range test keeps the index inside byCharacter and skips rows without a character.
        if (row.character > 0 && row.character < 128) lookup.byCharacter[row.character] = row.virtualKey;
    }
    return lookup;
}

// A constexpr variable, so the tables exist before any code runs and need no lock.
constexpr KeyLookup kKeyLookup = buildKeyLookup();

// The shared code of a sided modifier (0xA0..0xA5), else 0.
int sharedCodeOf(int virtualKey) {
    // Relies on left and right codes sitting in adjacent pairs, left first, and on the shared
    // codes being consecutive from kVkShift: offset 3 from kVkLeftShift gives kVkShift + 1, while
    // offsets 0 and 1 give kVkShift.
    return virtualKey >= kVkLeftShift && virtualKey <= kVkRightMenu ? kVkShift + (virtualKey - kVkLeftShift) / 2 : 0;
}

}  // namespace

VirtualInput& VirtualInput::instance() {
    // A function-local static: built on the first call, and C++ runs that construction once even
    // when the first callers are concurrent.
    static VirtualInput input;
    return input;
}

bool VirtualInput::isKeyDown(int virtualKey) const {
    // Out-of-range codes read as up; this check needs no lock.
    if (virtualKey < 0 || virtualKey >= kKeyCount) return false;
    std::lock_guard<std::mutex> guard(lock);
    return keys[virtualKey];
}

void VirtualInput::setKey(int virtualKey, bool down) {
    // 0, which the lookups return for an unknown key or button, is ignored here.
    if (virtualKey <= 0 || virtualKey >= kKeyCount) return;
    std::lock_guard<std::mutex> guard(lock);
    keys[virtualKey] = down;
    if (const int shared = sharedCodeOf(virtualKey)) {
        // left is the pair's left-side code; the shared code is down while either side is, so
        // releasing right shift while left shift is held keeps shift down.
        const int left = kVkLeftShift + 2 * (shared - kVkShift);
        keys[shared] = keys[left] || keys[left + 1];
    }
}

void VirtualInput::releaseAllKeys() {
    std::lock_guard<std::mutex> guard(lock);
    // Clears the shared modifier codes too, since it walks the whole array.
    for (bool& k : keys) k = false;
}

void VirtualInput::readKeyStates(bool (&states)[kKeyCount]) const {
    std::lock_guard<std::mutex> guard(lock);
    // All keys are copied under one lock, so the snapshot never mixes states from before and after
    // a setKey.
    for (int i = 0; i < kKeyCount; ++i) states[i] = keys[i];
}

void VirtualInput::cursorPosition(int* x, int* y) const {
    // Both coordinates are read under one lock, so no half-updated pair is seen.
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
    // Deltas simply accumulate; nothing clamps the position.
    cursorX += dx;
    cursorY += dy;
}

void VirtualInput::takeCursorPosition(int pinX, int pinY, int* x, int* y) {
    std::lock_guard<std::mutex> guard(lock);
    *x = cursorX;
    *y = cursorY;
    // Reads and re-pins in one locked step, so later moves accumulate from the pin point and none
    // are lost between the two.
    cursorX = pinX;
    cursorY = pinY;
}

void VirtualInput::turnWheel(int notches) {
    std::lock_guard<std::mutex> guard(lock);
    wheelNotches += notches;
}

int VirtualInput::takeWheelNotches() {
    std::lock_guard<std::mutex> guard(lock);
    // Reads and zeroes together under the lock, so no notch is counted twice or dropped.
    const int notches = wheelNotches;
    wheelNotches = 0;
    return notches;
}

int VirtualInput::virtualKeyOfMouseButton(int sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return kVkLeftButton;
        case SDL_BUTTON_RIGHT: return kVkRightButton;
        case SDL_BUTTON_MIDDLE: return kVkMiddleButton;
        case SDL_BUTTON_X1: return 0x05;
        case SDL_BUTTON_X2: return 0x06;
        // 0 for any other button, which setKey ignores.
        default: return 0;
    }
}

int VirtualInput::virtualKeyOfKey(int32_t key, int scancode) {
    // Keycodes carrying SDLK_SCANCODE_MASK have no character; their low bits are the scancode,
    // which is looked up by position.
    if (key & SDLK_SCANCODE_MASK) {
        const int32_t position = key & ~SDLK_SCANCODE_MASK;
        return position < SDL_NUM_SCANCODES ? kKeyLookup.byScancode[position] : 0;
    }
    // Characters come first, so on other layouts a key maps by the character it types, not by its
    // place.
    if (key > 0 && key < 128 && kKeyLookup.byCharacter[key]) return kKeyLookup.byCharacter[key];
    // Otherwise falls back on the physical position; 0 is SDL's unknown scancode.
    return scancode > 0 && scancode < SDL_NUM_SCANCODES ? kKeyLookup.byScancode[scancode] : 0;
}
