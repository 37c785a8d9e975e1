/*
 * Turns a picture file into a power-of-two texture and a per-pixel hit mask, draws it as one
 * clipped textured quad and tests points against the mask. The constructor and reload read the
 * file and hand the picture to load. load first clears texture, mask and sizes, and sets them
 * again only once the texture is made. hitTest maps a point to an image pixel through pixelIndex
 * and maskAt.
 */
#include "overlay/OverlayImage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "render/Picture.h"
#include "render/PictureReader.h"
#include "overlay/OverlayUnits.h"
#include "render/RenderContext.h"
#include "resources/TextReport.h"

namespace {

// The colour bits compared with the key; the top byte is read as alpha below.
constexpr uint32_t kColourBits = 0x00FFFFFFu;

}  // namespace

OverlayImage::OverlayImage(const char* name, RenderContext& renderContext, int width, int height, uint32_t key)
    : context(renderContext),
      screenWidth(std::max(width, 1)),
      screenHeight(std::max(height, 1)),
      colourKey(key & kColourBits),
      quad(renderContext, true) {
    // Cut at kMaxNameLength characters; a null name leaves it empty and loads nothing.
    std::snprintf(fileName, sizeof fileName, "%s", name ? name : "");
    if (!name) return;
    Picture picture = loadPicture(name, 1, kMaxSide);
    if (!picture.isEmpty()) load(picture);
}

bool OverlayImage::reload() {
    Picture picture = loadPicture(fileName, 1, kMaxSide);
    if (picture.isEmpty()) return false;
    // Checked before load, which clears the image first, so a too-large file leaves the present
    // image in place.
    if (picture.width > kMaxSide || picture.height > kMaxSide) {
        reportError("txt_WrongTextureSize", fileName, picture.width, picture.height);
        return false;
    }
    load(picture);
    // Also false when the texture cannot be made, in which case load has already emptied the
    // image.
    return isLoaded();
}

void OverlayImage::load(Picture& picture) {
    texture.reset();
    mask.reset();
    imageWidth = imageHeight = texWidth = texHeight = 0;
    if (picture.isEmpty()) return;
    if (picture.width > kMaxSide || picture.height > kMaxSide) {
        reportError("txt_WrongTextureSize", fileName, picture.width, picture.height);
        return;
    }
    const int w = picture.width;
    const int h = picture.height;
    const int tw = textureSideFor(w);
    const int th = textureSideFor(h);

    // The image in the top-left corner of a zeroed texture-sized buffer.
    std::vector<uint32_t> buffer(static_cast<size_t>(tw) * static_cast<size_t>(th), 0u);
    // Whether any pixel's colour equals the key; it picks the mask rule below and is passed to
    // createTexture.
    bool keyFound = false;
    for (int y = 0; y < h; ++y) {
        const uint32_t* from = picture.row(y);
        uint32_t* to = buffer.data() + static_cast<size_t>(y) * static_cast<size_t>(tw);
        for (int x = 0; x < w; ++x) {
            to[x] = from[x];
            keyFound = keyFound || (from[x] & kColourBits) == colourKey;
        }
    }
    std::unique_ptr<uint8_t[]> hits(new uint8_t[static_cast<size_t>(w) * static_cast<size_t>(h)]);
    const int64_t count = picture.pixelCount();
    const uint32_t* pixels = picture.pixels.get();
    for (int64_t i = 0; i < count; ++i) {
        if (picture.hasAlpha) {
            hits[i] = static_cast<uint8_t>(pixels[i] >> 24);
        } else {
            hits[i] = keyFound && (pixels[i] & kColourBits) == colourKey ? 0 : 255;
        }
    }

    auto manager = std::make_unique<TextureManager>(&context);
    // On failure the image stays empty, as cleared at the top.
    if (!manager->createTexture(fileName, tw, th, keyFound ? 1 : 0, picture.hasAlpha, false, 0, 0, 1.0f)) return;
    manager->updateTexture(buffer.data(), 0, 0);
    texture = std::move(manager);
    mask = std::move(hits);
    imageWidth = w;
    imageHeight = h;
    texWidth = tw;
    texHeight = th;
    // Half-texel insets. Example: w = 100 gives tw = 128, u0 = 0.5 / 128 = 0.00390625 and u1 =
    // 99.5 / 128 = 0.77734375.
    u0 = 0.5f / static_cast<float>(tw);
    u1 = (static_cast<float>(w) - 0.5f) / static_cast<float>(tw);
    v0 = 0.5f / static_cast<float>(th);
    v1 = (static_cast<float>(h) - 0.5f) / static_cast<float>(th);
}

void OverlayImage::draw(float x0, float y0, float x1, float y1, const ClipRect& clip) {
    if (!texture) return;
    ScreenQuad q{x0, y0, x1, y1, u0, v0, u1, v1};
    if (!q.clip(clip)) return;
    static const float kWhite[4] = {255.0f / 256.0f, 255.0f / 256.0f, 255.0f / 256.0f, 255.0f / 256.0f};
    texture->bindToUnit(0);
    context.bindTexture(1, nullptr, 0);
    context.setColour(kWhite);
    quad.draw(q);
}

bool OverlayImage::hitTest(float x0, float y0, float x1, float y1, float px, float py, const ClipRect& clip) const {
    if (!mask) return false;
    // Negated tests, so a NaN point fails.
    if (!(px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)) return false;
    // A rectangle without area is never hit (and never divided by).
    if (!(x1 > x0) || !(y1 > y0)) return false;
    if (!(px >= x0 && px < x1 && py >= y0 && py < y1)) return false;
    // Example: an image 100 pixels wide drawn 0.2 wide from x0 = 0.4, with px = 0.45, gives 0.05 /
    // 0.2 * 100 = 25, so column 25.
    return maskAt(pixelIndex(px - x0, x1 - x0, imageWidth), pixelIndex(py - y0, y1 - y0, imageHeight)) >
           kHitThreshold;
}

int OverlayImage::pixelIndex(float offset, float extent, int count) {
    // Rounding can put a point just inside the right or bottom edge on the
    // pixel one past the image, and infinite edges give NaN: held to the image.
    const float at = offset / extent * static_cast<float>(count);
    // Negative or NaN gives 0; at = 100.0 with count 100 gives 99.
    if (!(at >= 0.0f)) return 0;
    return at >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(at);
}

uint8_t OverlayImage::maskAt(int column, int row) const {
    if (!mask || column < 0 || row < 0 || column >= imageWidth || row >= imageHeight) return 0;
    return mask[static_cast<size_t>(row) * static_cast<size_t>(imageWidth) + static_cast<size_t>(column)];
}
