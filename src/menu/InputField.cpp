/*
 * Edits one line of text for a menu field and mirrors it, with the label, into a MenuText. Each
 * frame testFocus sets the hover colour and starts editing on a click. While editing, edit
 * advances the blink clock and passes the device's taken keys to handleKeys. handleKeys changes
 * characters, length and cursorAt through type and removeAt, then rebuilds the display through
 * showText. The text stays NUL-terminated at length, with cursorAt between 0 and length. Enter or
 * stopEditing ends editing and leaves the text shown without the cursor.
 */
#include "menu/InputField.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "menu/MenuText.h"
#include "platform/InputDevice.h"
#include "platform/VirtualInput.h"

InputField::InputField(int id, MenuText* text, const char* labelText, const char* initial,
                       const Colours& fieldColours)
    : fieldId(id), display(text), colours(fieldColours) {
    std::snprintf(label, sizeof label, "%s", labelText ? labelText : "");
    // The limit kMaxTextLength + 1 cuts an initial text longer than 254 characters, so length
    // starts within the field's limit.
    std::snprintf(characters, kMaxTextLength + 1, "%s", initial ? initial : "");
    length = static_cast<int>(std::strlen(characters));
    cursorAt = length;
    showText(false);
}

bool InputField::testFocus(float px, float py, bool click) {
    if (!visible || !display) return false;
    // While editing, the field keeps its editing colour and neither updates hovered nor reports a
    // new click.
    if (editing) {
        display->colour = colours.editing;
        return false;
    }
    hovered = display->contains(px, py);
    if (!hovered) {
        display->colour = colours.normal;
        return false;
    }
    display->colour = colours.hover;
    if (!click) return false;
    editing = true;
    cursorAt = length;
    return true;
}

void InputField::stopEditing() {
    editing = false;
    showText(false);
}

void InputField::edit(float frameMs, InputDevice& input) {
    blinkMs += frameMs;
    if (!editing || !visible) return;
    uint8_t keys[InputDevice::kKeyListCapacity];
    const int count = input.takePressedKeys(keys);
    handleKeys(keys, count, input.isKeyDown(kVkShift));
}

void InputField::handleKeys(const uint8_t* keys, int count, bool shiftHeld) {
    shift = shiftHeld;
    // A key press restarts the blink at phase 500 ms, which is not above kBlinkOnMs, so the cursor
    // is hidden for this frame and shows from the next one.
    if (count > 0) blinkMs = kBlinkOnMs;
    for (int i = 0; i < count; ++i) {
        const int key = keys[i];
        if (key >= 'A' && key <= 'Z') {
            // Without Shift, 32 is added to give lower case, so 'A' (65) types 'a' (97).
            type(static_cast<char>(shift ? key : key + 32));
        } else if (key == kVkComma) {
            type(shift ? '<' : ',');
        } else if (key == kVkPeriod) {
            type(shift ? '>' : '.');
        } else if (key >= '0' && key <= '9') {
            // With Shift a digit key drops 16 codes, so '1' (49) types '!' (33).
            type(static_cast<char>(shift ? key - 16 : key));
        } else if (key == kVkSpace) {
            type(' ');
        } else if (key == kVkLeft) {
            if (cursorAt > 0) --cursorAt;
        } else if (key == kVkRight) {
            if (cursorAt < length) ++cursorAt;
        } else if (key == kVkDelete) {
            if (cursorAt < length) removeAt(cursorAt);
        } else if (key == kVkInsert) {
            insertMode = !insertMode;
        } else if (key == kVkBack) {
            if (cursorAt > 0) removeAt(--cursorAt);
        } else if (key == kVkReturn) {
            stopEditing();
            return;  // the rest of the taken keys is dropped
        }
    }
    // The phase is blinkMs modulo the period, and it works for any size of blinkMs. For example,
    // 1250 ms gives 250, so no cursor is drawn; 1750 ms gives 750, so the cursor is drawn.
    const float phase = blinkMs - kBlinkPeriodMs * std::floor(blinkMs / kBlinkPeriodMs);
    showText(phase > kBlinkOnMs);
}

void InputField::type(char character) {
    // Only insert mode, or typing at the end, adds a character; overwriting inside the text keeps
    // length.
    const bool lengthens = insertMode || cursorAt == length;
    if (lengthens && length >= kMaxTextLength) return;
    // The memmove shifts the characters from the cursor to the end one place right. The terminator
    // is rewritten by the next line's lengthening step.
    if (insertMode) std::memmove(characters + cursorAt + 1, characters + cursorAt, length - cursorAt);
    characters[cursorAt] = character;
    // The terminator is written after length grows, so in both insert mode and append the string
    // ends just past the new character.
    if (lengthens) characters[++length] = '\0';
    ++cursorAt;
}

void InputField::removeAt(int index) {
    std::memmove(characters + index, characters + index + 1, length - index);  // the terminator moves too
    --length;
}

void InputField::showText(bool withCursor) {
    if (!display) return;
    // Label and text, cut at what a MenuText holds.
    char shown[MenuText::kMaxLength + 1];
    const size_t labelLength = std::strlen(label);
    size_t at = labelLength < sizeof shown - 1 ? labelLength : sizeof shown - 1;
    std::memcpy(shown, label, at);
    // The loop runs to i == length inclusive, so a cursor at the end can be drawn as an extra '_'
    // after the text.
    for (int i = 0; i <= length && at < sizeof shown - 1; ++i) {
        const bool underCursor = withCursor && i == cursorAt;
        // The cursor replaces the character under it rather than being inserted. For example,
        // label "Name: ", text "ab" and cursor 1 give "Name: a_", while cursor 2 gives "Name:
        // ab_".
        if (i == length && !underCursor) break;
        shown[at++] = underCursor ? '_' : characters[i];
    }
    shown[at] = '\0';
    display->setText(shown);
}
