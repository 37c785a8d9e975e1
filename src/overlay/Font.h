// Font: a bitmap font read from a font file (FontFile) and drawn at its pixel
// size as textured quads, white glyphs whose alpha is the coverage, tinted by
// the text colour. Positions are screen fractions, (0, 0) top left; a text's
// y is the top of its first line. Spacing is extra horizontal space between
// characters in pixels.
//
// Text is batched: drawText queues its glyph quads (with their colour) and
// flush draws everything queued in one draw call, so a frame's text costs one
// draw per font. A full batch (kBatchQuads) is flushed by itself. Whoever
// draws something else in between flushes first to keep the order; the
// Overlay does this for its own drawing and at end.
//
// Owned by the Overlay (the HUD font) or the menu's page; the RenderContext
// must outlive it. Main thread. Failure contract: a file that cannot be read
// or is refused (FontFile) leaves the font empty: it measures as nothing and
// draws nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "overlay/FontFile.h"
#include "overlay/ScreenQuad.h"
#include "render/TextureManager.h"

class RenderContext;

class Font {
public:
    static constexpr int kBatchQuads = 1024;
    static constexpr int kMaxNameLength = 255;

    struct Glyph {
        float uLeft = 0.0f;   // texture fractions
        float uRight = 0.0f;
        float vTop = 0.0f;
        float vBottom = 0.0f;
        float yOffset = 0.0f;  // screen fraction below the line's top
    };
    struct Line {
        int count;    // characters of the line, a line feed that ends it included
        float width;  // screen fraction
    };
    struct Size {
        float width;
        float height;
    };

    Font(RenderContext& context, const char* fileName, int screenWidth, int screenHeight);
    ~Font();  // gives the buffer back to the context
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Loads the font from bytes, replacing what it held; the file name names it.
    void load(VirtualFile& file);
    bool isLoaded() const { return loaded; }
    const char* name() const { return fileName; }

    // The first line of text: up to a line feed (consumed), or broken before
    // the last space once the width passes maxWidth.
    Line fitLine(const char* text, float spacing, float maxWidth) const;
    // The block of all lines, broken against the clip rectangle's width.
    Size measureText(const char* text, float spacing, const ClipRect& clip) const;
    // Queues the text's glyphs; alignment 0 left, 1 centred, 2 right within
    // the widest line. Colour 0xAARRGGBB, each channel / 256.
    void drawText(const char* text, float x, float y, float spacing, uint32_t colour, const ClipRect& clip,
                  int alignment);
    // Draws the queued glyphs with the font texture on unit 0 and none on 1.
    void flush();
    int queuedQuads() const { return queued; }

    const Glyph& glyph(unsigned char code) const { return glyphs[code]; }
    int textureWidth() const { return texWidth; }
    int textureHeight() const { return texHeight; }
    float glyphWidth(unsigned char code) const;  // screen fraction
    float lineHeight() const { return lines; }

private:
    float lineWidth(const char* text, int count, float spacing) const;
    void queueQuad(const ScreenQuad& quad, const float rgba[4]);

    RenderContext& context;
    char fileName[kMaxNameLength + 1] = {};
    int screenWidth;
    int screenHeight;
    int texWidth = 0;
    int texHeight = 0;
    float largestGlyphHeight = 0.0f;  // texture fraction
    float lines = 0.0f;               // line height, screen fraction
    bool loaded = false;
    std::unique_ptr<TextureManager> texture;
    Glyph glyphs[FontFile::kGlyphCount];

    // The batch: four vertices and six indices a quad.
    std::unique_ptr<float[]> positions;
    std::unique_ptr<float[]> colours;
    std::unique_ptr<float[]> coordinates;
    std::unique_ptr<uint32_t[]> indices;
    int queued = 0;
    int buffer = -1;
};
