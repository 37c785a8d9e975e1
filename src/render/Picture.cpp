/*
 * Allocates and frees a Picture's pixel block, keeping width and height zero whenever no block is
 * held.
 */
#include "render/Picture.h"

#include <new>

bool Picture::allocate(int w, int h) {
    release();
    if (!isAcceptableSize(w, h)) return false;
    pixels.reset(new (std::nothrow) uint32_t[static_cast<size_t>(w) * static_cast<size_t>(h)]);
    if (!pixels) return false;
    width = w;
    height = h;
    return true;
}

void Picture::release() {
    pixels.reset();
    width = 0;
    height = 0;
    hasAlpha = 0;
}
