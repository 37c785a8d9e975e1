// InputField: a one-line text field on a menu page, shown through a MenuText
// as label and text. A click on it starts editing with the cursor at the end;
// while editing it takes every queued key press: letters, digits (with Shift
// their symbols), comma, full stop and space type at the cursor (overwriting,
// or shifting the rest right in insert mode), Left and Right move the cursor,
// Delete and Backspace remove, Insert switches the mode and Enter ends
// editing. The cursor blinks as an underscore. The text holds at most
// kMaxTextLength characters; further characters that would lengthen it are
// dropped. Owned by its GadgetPage; the display text belongs to the page.
// Main thread.
#pragma once

#include <cstdint>

class InputDevice;
class MenuText;

class InputField {
public:
    static constexpr int kMaxTextLength = 254;
    static constexpr int kMaxKeys = 16;
    static constexpr float kBlinkPeriodMs = 1000.0f;
    static constexpr float kBlinkOnMs = 500.0f;

    struct Colours {
        uint32_t normal;
        uint32_t hover;
        uint32_t editing;
    };

    InputField(int id, MenuText* display, const char* label, const char* text, const Colours& colours);

    int id() const { return fieldId; }
    const char* text() const { return characters; }
    int cursor() const { return cursorAt; }
    bool isEditing() const { return editing; }
    bool isHovered() const { return hovered; }
    bool isInsertMode() const { return insertMode; }

    // The hover and click test; true when this click started editing.
    bool testFocus(float px, float py, bool click);
    // Ends editing (another field took the focus): the display shows label and text.
    void stopEditing();
    // Blink timer, then, while editing, the queued keys of the input device.
    void edit(float frameMs, InputDevice& input);
    // The keys of one edit step, oldest first (the step's second half).
    void handleKeys(const uint8_t* keys, int count, bool shift);

    bool visible = true;

private:
    void type(char character);
    void removeAt(int index);
    // Label and text, with the blinking cursor while editing.
    void showText(bool withCursor);

    int fieldId;
    MenuText* display;
    Colours colours;
    char label[256] = {};
    char characters[256] = {};
    int length = 0;
    int cursorAt = 0;
    bool hovered = false;
    bool editing = false;
    bool shift = false;
    bool insertMode = false;
    float blinkMs = 0.0f;
};
