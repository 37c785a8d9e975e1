// Button: a menu button of kind push, toggle or latch with four states (off,
// on, hover-off, hover-on), up to four state sprites and a text whose colour
// follows the state. A push button switches itself off by its timer: at the
// first update after its click once 100 ms of frame time have passed since
// the click, so the update of the click always leaves it on and the menu loop
// sees every click. Owned by its GadgetPage; the sprites and text belong to
// the page's lists. Main thread.
#pragma once

#include <cstdint>

class MenuSprite;
class MenuText;

class Button {
public:
    enum Kind { kPush = 0, kToggle = 1, kLatch = 2 };
    enum State { kOff = 0, kOn = 1, kHoverOff = 2, kHoverOn = 3 };
    static constexpr float kPushMs = 100.0f;

    Button(int id, int kind);

    int id() const { return buttonId; }
    int kind() const { return buttonKind; }
    int state() const { return buttonState; }
    bool isOn() const { return buttonState == kOn || buttonState == kHoverOn; }
    bool isHovered() const { return buttonState == kHoverOff || buttonState == kHoverOn; }
    void turnOn();
    void turnOff();
    void setHovered(bool hovered);

    void setSprites(MenuSprite* const (&sprites)[4], float x, float y, int horizontalAlignment,
                    int verticalAlignment);
    void setText(MenuText* text, float x, float y, int horizontalAlignment, int verticalAlignment,
                 const uint32_t (&colours)[4]);
    // The sprite of the present state (hover states fall back to off and on).
    MenuSprite* currentSprite() const;

    // Hover and click test of the pointer at (px, py); true when it clicked.
    bool testPointer(float px, float py, bool click);
    // Timer 0; push and latch turn on, toggle flips; then refresh.
    void click();
    // Adds the frame time, lets the push timer act, and refreshes.
    void advance(float frameMs);
    // Shows only the current sprite, at the button's anchor, and gives the
    // text its anchor and the present state's colour.
    void refresh();

private:
    int buttonId;
    int buttonKind;
    int buttonState = kOff;
    float timerMs = 0.0f;
    bool clickedThisUpdate = false;
    float spriteX = 0.0f, spriteY = 0.0f;
    int spriteAlignment[2] = {0, 0};
    float textX = 0.0f, textY = 0.0f;
    int textAlignment[2] = {0, 0};
    MenuSprite* stateSprites[4] = {};  // off, on, hover-off, hover-on; null when absent
    MenuText* label = nullptr;
    uint32_t textColours[4] = {};
};
