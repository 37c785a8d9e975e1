/*
 * Checks how SDL key events and mouse buttons become virtual key codes, and the key and cursor
 * state kept by the VirtualInput singleton. The first test feeds keycode and scancode pairs to
 * virtualKeyOfKey and button numbers to virtualKeyOfMouseButton, with 0 meaning no code. The other
 * two tests drive instance() directly. Its state is shared by every test, so they start from
 * releaseAllKeys or setCursorPosition.
 */
#include "platform/VirtualInput.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace {

// Each case carries both the keycode and the scancode. The layout's character decides first, and
// the physical position is used only when the character has no code: 0xE9 and the exclamation mark
// on the slash key both give 0xBF.
TEST(VirtualInputTest, SdlKeysMapToTheirVirtualKeyCodes) {
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scancode;
        int code;
    };
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 'A'},
        {SDLK_z, SDL_SCANCODE_Z, 'Z'},
        {SDLK_a, SDL_SCANCODE_Q, 'A'},  // the layout's character decides
        {SDLK_0, SDL_SCANCODE_0, '0'},
        {SDLK_9, SDL_SCANCODE_9, '9'},
        {SDLK_F1, SDL_SCANCODE_F1, 0x70},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
        {SDLK_F24, SDL_SCANCODE_F24, 0x87},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
        {SDLK_UP, SDL_SCANCODE_UP, 0x26},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08},
        {SDLK_TAB, SDL_SCANCODE_TAB, 0x09},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D},
        {SDLK_HOME, SDL_SCANCODE_HOME, 0x24},
        {SDLK_END, SDL_SCANCODE_END, 0x23},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0xA0},  // each side sets 0x10 as well (below)
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0xA1},
        {SDLK_ESCAPE, SDL_SCANCODE_UNKNOWN, 27},  // an event without its scancode
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0xA3},
        {SDLK_LALT, SDL_SCANCODE_LALT, 0xA4},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 0xBC},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0xBE},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x69},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B},
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0x13},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0x14},
        {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, 0x5B},
        {0xE9, SDL_SCANCODE_SLASH, 0xBF},     // a character without a code: by position
        {SDLK_EXCLAIM, SDL_SCANCODE_SLASH, 0xBF},
        {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
        {SDLK_POWER, SDL_SCANCODE_POWER, 0},  // no code
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
        {0x40000000 | 0x7FFF, SDL_SCANCODE_A, 0},  // out of SDL's range
    };
    for (const Case& c : cases) {
        // SDL_GetKeyName labels a failing row by the key's name rather than its index.
        EXPECT_EQ(VirtualInput::virtualKeyOfKey(c.key, c.scancode), c.code) << SDL_GetKeyName(c.key);
    }
    // Left, right and middle give 1, 2 and 4, the two side buttons give 5 and 6, and button 9 has
    // no code, so it gives 0.
    const int buttons[][2] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 4},
                              {SDL_BUTTON_X1, 5}, {SDL_BUTTON_X2, 6}, {9, 0}};
    for (const auto& b : buttons) EXPECT_EQ(VirtualInput::virtualKeyOfMouseButton(b[0]), b[1]) << b[0];
    // Codes beyond the key range on either end, 300 and -1, are reported as up.
    EXPECT_FALSE(VirtualInput::instance().isKeyDown(300));
    EXPECT_FALSE(VirtualInput::instance().isKeyDown(-1));
}

TEST(VirtualInputTest, EitherSideHoldsTheSharedModifierCode) {
    VirtualInput& keys = VirtualInput::instance();
    // Keys left down by earlier tests would leak into these checks, so the singleton starts with
    // every key up.
    keys.releaseAllKeys();
    // A side-specific shift also sets the shared shift code, which stays down while either side is
    // held. That is why releasing the left side below still leaves shift down.
    keys.setKey(kVkLeftShift, true);
    EXPECT_TRUE(keys.isKeyDown(kVkShift));
    keys.setKey(kVkRightShift, true);
    keys.setKey(kVkLeftShift, false);
    EXPECT_TRUE(keys.isKeyDown(kVkShift));  // the right one is still down
    EXPECT_FALSE(keys.isKeyDown(kVkControl));
    keys.setKey(kVkRightShift, false);
    EXPECT_FALSE(keys.isKeyDown(kVkShift));
    // Alt keeps the same rule: the right menu code holds the shared menu code.
    keys.setKey(kVkRightMenu, true);
    EXPECT_TRUE(keys.isKeyDown(kVkMenu));
    // releaseAllKeys clears the shared codes as well as the sides that were set.
    keys.releaseAllKeys();
    EXPECT_FALSE(keys.isKeyDown(kVkMenu));
}

TEST(VirtualInputTest, TakingTheCursorPinsItAndKeepsLaterMotion) {
    VirtualInput& keys = VirtualInput::instance();
    // Motion adds to the set position, 100+7 and 100-3, which gives 107 and 97.
    keys.setCursorPosition(100, 100);
    keys.moveCursor(7, -3);
    int x = 0, y = 0;
    // takeCursorPosition reports the current position through x and y and pins the cursor at 50,
    // 60. The later move of (1, 2) therefore reads back as 51, 62.
    keys.takeCursorPosition(50, 60, &x, &y);
    EXPECT_EQ(x, 107);
    EXPECT_EQ(y, 97);
    keys.moveCursor(1, 2);
    keys.cursorPosition(&x, &y);
    EXPECT_EQ(x, 51);
    EXPECT_EQ(y, 62);
}

}  // namespace
