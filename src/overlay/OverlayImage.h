// OverlayImage: a picture file shown by the 2D layer: a texture of the
// smallest power-of-two size that holds it (the image in its top-left
// corner, sampled inset by half a texel) and a hit mask of one byte per image
// pixel for mouse tests. The mask is the picture's alpha when it has one;
// otherwise 0 on colour-key pixels and 255 elsewhere when the key occurs; else
// 255 everywhere.
//
// Owned by the Overlay or the menu; the RenderContext must outlive it. Main
// thread. Failure contract: a picture that cannot be read, or one with a side
// above 4096 (txt_WrongTextureSize), leaves the image empty: it draws nothing
// and is never hit.
#pragma once

#include <cstdint>
#include <memory>

#include "overlay/QuadBuffer.h"
#include "overlay/ScreenQuad.h"
#include "render/TextureManager.h"

class Picture;
class RenderContext;

class OverlayImage {
public:
    static constexpr int kMaxNameLength = 255;
    static constexpr int kMaxSide = 4096;
    static constexpr int kHitThreshold = 50;  // mask values above this are hit

    // colourKey is compared with the low 24 bits of each pixel as decoded
    // (0xBBGGRR), as the texture manager does.
    OverlayImage(const char* fileName, RenderContext& context, int screenWidth, int screenHeight,
                 uint32_t colourKey);
    OverlayImage(const OverlayImage&) = delete;
    OverlayImage& operator=(const OverlayImage&) = delete;

    // Builds the texture and mask from a decoded picture (red, green, blue,
    // alpha bytes), replacing what the image held.
    void load(Picture& picture);
    bool isLoaded() const { return mask != nullptr; }
    // Reads the image's file again and rebuilds texture and mask from it. A
    // file that cannot be read or is too large is refused (false, logged)
    // and the image stays as it was.
    bool reload();

    // Draws the image stretched over (x0, y0) - (x1, y1), clipped, tinted
    // 255/256 white, with the texture on unit 0 and none on unit 1.
    void draw(float x0, float y0, float x1, float y1, const ClipRect& clip);
    // Whether (px, py) lies in the clip rectangle and the drawn rectangle
    // (left and top inclusive) on a mask value above kHitThreshold.
    bool hitTest(float x0, float y0, float x1, float y1, float px, float py, const ClipRect& clip) const;

    // The size at which the image shows pixel for pixel.
    float widthFraction() const { return static_cast<float>(imageWidth) / static_cast<float>(screenWidth); }
    float heightFraction() const { return static_cast<float>(imageHeight) / static_cast<float>(screenHeight); }
    const char* name() const { return fileName; }
    int width() const { return imageWidth; }
    int height() const { return imageHeight; }
    int textureWidth() const { return texWidth; }
    int textureHeight() const { return texHeight; }
    // The inset texture rectangle: u from uLeft to uRight, v from vTop to vBottom.
    float uLeft() const { return u0; }
    float uRight() const { return u1; }
    float vTop() const { return v0; }
    float vBottom() const { return v1; }
    uint8_t maskAt(int column, int row) const;  // 0 outside the image

private:
    // The pixel under a point offset into a rectangle side of extent, held to 0..count - 1.
    static int pixelIndex(float offset, float extent, int count);

    RenderContext& context;
    char fileName[kMaxNameLength + 1] = {};
    int imageWidth = 0;
    int imageHeight = 0;
    int texWidth = 0;
    int texHeight = 0;
    int screenWidth;
    int screenHeight;
    uint32_t colourKey;
    std::unique_ptr<TextureManager> texture;
    std::unique_ptr<uint8_t[]> mask;  // imageWidth x imageHeight, null while empty
    float u0 = 0.0f, u1 = 0.0f, v0 = 0.0f, v1 = 0.0f;
    QuadBuffer quad;
};
