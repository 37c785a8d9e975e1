// PageFrame: where a menu page sits on the screen and what its elements are
// clipped to, in screen fractions, with the placement rule every sprite and
// text box follows. A value type owned by its GadgetPage; its elements keep a
// reference to it.
#pragma once

#include "overlay/ScreenQuad.h"

struct PageFrame {
    float x = 0.0f;  // top-left corner
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    ClipRect clip;  // left x, right x + width, top y, bottom y + height

    // The leading edge of an extent anchored at anchor: alignment 0 at the
    // anchor, 1 centred on it, 2 ending at it; other values act as 0.
    static float alignedEdge(float anchor, float extent, int alignment);
};

inline float PageFrame::alignedEdge(float anchor, float extent, int alignment) {
    if (alignment == 1) return anchor - extent * 0.5f;
    if (alignment == 2) return anchor - extent;
    return anchor;
}
