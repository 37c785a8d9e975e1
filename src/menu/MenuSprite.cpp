/*
 * Places one image on a menu page and draws or hit-tests it there. The rectangle is computed again
 * on every call from the image's size fractions, the scale, the anchor, the alignments and the
 * page corner, so a moved anchor, such as the pointer's, takes effect at once.
 */
#include "menu/MenuSprite.h"

#include "overlay/OverlayImage.h"

MenuSprite::MenuSprite(const PageFrame& frame, OverlayImage* image, int spriteId, int sequenceNumber, float ax,
                       float ay, int hAlign, int vAlign)
    : id(spriteId),
      sequence(sequenceNumber),
      x(ax),
      y(ay),
      horizontalAlignment(hAlign),
      verticalAlignment(vAlign),
      page(frame),
      picture(image) {}

MenuSprite::Rect MenuSprite::rectangle() const {
    // Without an image the rectangle has zero size.
    const float w = picture ? picture->widthFraction() * scaleX : 0.0f;
    const float h = picture ? picture->heightFraction() * scaleY : 0.0f;
    // For example, x 0.5, width 0.2 and alignment 1 give a left edge of 0.4 plus page.x.
    const float left = PageFrame::alignedEdge(x, w, horizontalAlignment) + page.x;
    const float top = PageFrame::alignedEdge(y, h, verticalAlignment) + page.y;
    return {left, top, left + w, top + h};
}

void MenuSprite::draw() const {
    if (!picture) return;
    const Rect r = rectangle();
    picture->draw(r.x0, r.y0, r.x1, r.y1, page.clip);
}

// The hit test uses the same rectangle as drawing and the page's clip.
bool MenuSprite::hitTest(float px, float py) const {
    if (!picture) return false;
    const Rect r = rectangle();
    return picture->hitTest(r.x0, r.y0, r.x1, r.y1, px, py, page.clip);
}
