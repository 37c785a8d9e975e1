// MenuText: one text on a menu page in one of the page's fonts: an anchor,
// two alignments, extra spacing between characters and a colour. Its box is
// the measured text placed at the anchor like a sprite's rectangle. Owned by
// its GadgetPage; the font belongs to the page's font list. Main thread. A
// text in an empty font measures as nothing, draws nothing and is never hit.
#pragma once

#include <cstdint>

#include "menu/PageFrame.h"

class Font;

class MenuText {
public:
    static constexpr int kMaxLength = 255;  // longer texts are cut

    struct Box {
        float x0, y0, x1, y1;
    };

    MenuText(const PageFrame& page, Font* font, int id, int sequence, float x, float y, float spacing,
             uint32_t colour, int horizontalAlignment, int verticalAlignment, const char* text);

    // Copies text, cut at kMaxLength characters.
    void setText(const char* text);
    const char* text() const { return characters; }
    Box box() const;
    // Whether (px, py) lies in the page's clip rectangle and the box, all
    // bounds inclusive.
    bool contains(float px, float py) const;
    // Queues the text with its font; the caller flushes the font before
    // drawing anything that must cover it.
    void draw() const;
    Font* font() const { return typeface; }

    bool visible = true;
    int id;
    int sequence;
    float x, y;         // anchor, screen fractions relative to the page
    float spacing;      // extra pixels between characters
    uint32_t colour;    // 0xAARRGGBB
    int horizontalAlignment;
    int verticalAlignment;

private:
    const PageFrame& page;
    Font* typeface;
    char characters[kMaxLength + 1] = {};
};
