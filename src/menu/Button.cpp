/*
 * Drives one menu button's state and keeps its sprites and label in step with it. The state packs
 * on/off and hover into four values: turnOn and turnOff keep the hover half, and setHovered keeps
 * the on half. Each update the page calls testPointer, which may call click, and then advance.
 * Both click and advance end in refresh, which is what makes a state change visible on screen.
 */
#include "menu/Button.h"

#include "menu/MenuSprite.h"
#include "menu/MenuText.h"

Button::Button(int id, int kind) : buttonId(id), buttonKind(kind) {}

void Button::turnOn() { buttonState = isHovered() ? kHoverOn : kOn; }

void Button::turnOff() { buttonState = isHovered() ? kHoverOff : kOff; }

void Button::setHovered(bool hovered) {
    if (hovered) {
        buttonState = isOn() ? kHoverOn : kHoverOff;
    } else {
        buttonState = isOn() ? kOn : kOff;
    }
}

// Old sprites are hidden before they are replaced, because refresh only touches the sprites the
// button holds now; a replaced sprite left visible would stay on screen untouched.
void Button::setSprites(MenuSprite* const (&sprites)[4], float x, float y, int horizontalAlignment,
                        int verticalAlignment) {
    for (int i = 0; i < 4; ++i) {
        if (stateSprites[i]) stateSprites[i]->visible = false;  // replaced sprites stay hidden
        stateSprites[i] = sprites[i];
    }
    spriteX = x;
    spriteY = y;
    spriteAlignment[0] = horizontalAlignment;
    spriteAlignment[1] = verticalAlignment;
    refresh();
}

void Button::setText(MenuText* text, float x, float y, int horizontalAlignment, int verticalAlignment,
                     const uint32_t (&colours)[4]) {
    if (label && label != text) label->visible = false;
    label = text;
    textX = x;
    textY = y;
    textAlignment[0] = horizontalAlignment;
    textAlignment[1] = verticalAlignment;
    for (int i = 0; i < 4; ++i) textColours[i] = colours[i];
    refresh();
}

// kOn has no fallback and may return null; kOff and any value outside the four states read the off
// slot.
MenuSprite* Button::currentSprite() const {
    switch (buttonState) {
        case kOn: return stateSprites[kOn];
        case kHoverOff: return stateSprites[kHoverOff] ? stateSprites[kHoverOff] : stateSprites[kOff];
        case kHoverOn: return stateSprites[kHoverOn] ? stateSprites[kHoverOn] : stateSprites[kOn];
        default: return stateSprites[kOff];
    }
}

bool Button::testPointer(float px, float py, bool clickFlag) {
    const MenuSprite* sprite = currentSprite();
    // With nothing to hit, the hover state is left as it was and no click is possible.
    if (!sprite && !label) return false;
    // Over the sprite or the label counts alike; neither may undo the other.
    const bool over = (sprite && sprite->hitTest(px, py)) || (label && label->contains(px, py));
    setHovered(over);
    if (!over || !clickFlag) return false;
    click();
    return true;
}

void Button::click() {
    timerMs = 0.0f;
    clickedThisUpdate = true;
    if (buttonKind == kPush || buttonKind == kLatch) {
        turnOn();
    } else if (buttonKind == kToggle) {
        if (isOn()) {
            turnOff();
        } else {
            turnOn();
        }
    }
    refresh();
}

void Button::advance(float frameMs) {
    timerMs += frameMs;
    // The update of the click leaves a push button on, however slow the frame.
    if (!clickedThisUpdate && timerMs >= kPushMs && buttonKind == kPush) turnOff();
    clickedThisUpdate = false;
    refresh();
}

void Button::refresh() {
    for (MenuSprite* sprite : stateSprites) {
        if (sprite) sprite->visible = false;
    }
    if (MenuSprite* sprite = currentSprite()) {
        sprite->visible = true;
        sprite->x = spriteX;
        sprite->y = spriteY;
        sprite->horizontalAlignment = spriteAlignment[0];
        sprite->verticalAlignment = spriteAlignment[1];
    }
    if (label) {
        label->x = textX;
        label->y = textY;
        label->horizontalAlignment = textAlignment[0];
        label->verticalAlignment = textAlignment[1];
        // The colour table is indexed by the state value, 0 to 3.
        label->colour = textColours[buttonState];
    }
}
