/*
 * Places a line of text on a menu page and measures, hit-tests and draws it with the page's font.
 * The box is measured again on every call from the current text, spacing and clip, so setText
 * changes the box the next time it is used. The anchor and alignments position the box in the same
 * way as a MenuSprite's rectangle.
 */
#include "menu/MenuText.h"

#include <cstdio>

#include "overlay/Font.h"

MenuText::MenuText(const PageFrame& frame, Font* textFont, int textId, int sequenceNumber, float ax, float ay,
                   float extraSpacing, uint32_t textColour, int hAlign, int vAlign, const char* text)
    : id(textId),
      sequence(sequenceNumber),
      x(ax),
      y(ay),
      spacing(extraSpacing),
      colour(textColour),
      horizontalAlignment(hAlign),
      verticalAlignment(vAlign),
      page(frame),
      typeface(textFont) {
    setText(text);
}

void MenuText::setText(const char* text) {
    // snprintf cuts the text at 255 characters and always writes a terminator; a null text becomes
    // empty.
    std::snprintf(characters, sizeof characters, "%s", text ? text : "");
}

MenuText::Box MenuText::box() const {
    Font::Size size{0.0f, 0.0f};
    // Without a font the size stays 0 by 0, so the box collapses to the aligned anchor point.
    if (typeface) size = typeface->measureText(characters, spacing, page.clip);
    // For example, x 0.9, a measured width of 0.3 and alignment 2 give a left edge of 0.6 plus
    // page.x.
    const float left = PageFrame::alignedEdge(x, size.width, horizontalAlignment) + page.x;
    const float top = PageFrame::alignedEdge(y, size.height, verticalAlignment) + page.y;
    return {left, top, left + size.width, top + size.height};
}

bool MenuText::contains(float px, float py) const {
    if (!typeface || !typeface->isLoaded()) return false;
    const ClipRect& clip = page.clip;
    // Points outside the page's clip rectangle are refused before the box is measured.
    if (!(px >= clip.left && px <= clip.right && py >= clip.top && py <= clip.bottom)) return false;
    const Box b = box();
    return px >= b.x0 && px <= b.x1 && py >= b.y0 && py <= b.y1;
}

void MenuText::draw() const {
    if (!typeface) return;
    const Box b = box();
    typeface->drawText(characters, b.x0, b.y0, spacing, colour, page.clip, horizontalAlignment);
}
