// MenuSprite: one image placed on a menu page: an anchor, two alignments and
// a scale (1 in the menu). Its rectangle is the image's pixel-for-pixel size
// placed at the anchor and offset by the page's corner. Owned by its
// GadgetPage (or, for the pointer, by the SetupMenu); the image belongs to the
// page's image list. Main thread. A sprite of an empty image draws nothing and
// is never hit.
#pragma once

#include "menu/PageFrame.h"

class OverlayImage;

class MenuSprite {
public:
    struct Rect {
        float x0, y0, x1, y1;
    };

    MenuSprite(const PageFrame& page, OverlayImage* image, int id, int sequence, float x, float y,
               int horizontalAlignment, int verticalAlignment);

    Rect rectangle() const;
    // Draws the image over its rectangle, clipped to the page.
    void draw() const;
    // Whether (px, py) falls on a mask value above the hit threshold.
    bool hitTest(float px, float py) const;
    const OverlayImage* image() const { return picture; }

    bool visible = true;
    int id;            // -1 for button and pointer sprites
    int sequence;      // drawing order on the page
    float x, y;        // anchor, screen fractions relative to the page
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int horizontalAlignment;
    int verticalAlignment;

private:
    const PageFrame& page;
    OverlayImage* picture;
};
