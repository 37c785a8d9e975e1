/*
 * Loads a bitmap font into a texture and draws text as batched, textured quads. The constructor
 * builds the fixed quad index list and the vertex buffer once. load turns the font file's pixel
 * rectangles into texture fractions and screen fractions, and uploads the coverage as alpha.
 * drawText breaks text into lines with fitLine, queues one quad per glyph through queueQuad, and
 * leaves the batch in the arrays. flush uploads that batch and draws it; it also runs by itself
 * when the batch is full.
 */
#include "overlay/Font.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "overlay/OverlayUnits.h"
#include "render/RenderContext.h"
#include "resources/Archive.h"
#include "resources/VirtualFile.h"

// Screen sizes are clamped to at least 1 because every glyph width and offset divides by them.
Font::Font(RenderContext& renderContext, const char* name, int width, int height)
    : context(renderContext),
      screenWidth(std::max(width, 1)),
      screenHeight(std::max(height, 1)),
      positions(new float[kBatchQuads * 4 * 3]()),
      colours(new float[kBatchQuads * 4 * 4]()),
      coordinates(new float[kBatchQuads * 4 * 2]()),
      indices(new uint32_t[kBatchQuads * 6]) {
    // With a null name the font keeps an empty name and loads nothing, so it stays empty.
    std::snprintf(fileName, sizeof fileName, "%s", name ? name : "");
    // Quad q's vertices 4q .. 4q + 3 are in strip order: two triangles.
    static const uint32_t kCorners[6] = {0, 1, 2, 2, 1, 3};
    // The indices never change, so the first n*6 of them always cover the first n quads that flush
    // uploads.
    for (int q = 0; q < kBatchQuads; ++q) {
        for (int i = 0; i < 6; ++i) indices[q * 6 + i] = static_cast<uint32_t>(q * 4) + kCorners[i];
    }
    VertexArrays arrays;
    arrays.positions = positions.get();
    arrays.colours = colours.get();
    arrays.textureSets[0] = coordinates.get();
    buffer = context.createVertexBuffer(1, kBatchQuads * 4, arrays);
    if (!name) return;
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    if (file && !file->isFailed()) load(*file);
}

Font::~Font() { context.releaseVertexBuffer(buffer); }

// Every field is reset before the read, so a refused file or a failed texture leaves the font
// empty rather than holding the old glyphs.
void Font::load(VirtualFile& file) {
    loaded = false;
    queued = 0;
    texture.reset();
    for (Glyph& g : glyphs) g = Glyph();
    largestGlyphHeight = 0.0f;
    lines = 0.0f;
    FontFile font;
    if (!font.read(file)) return;

    texWidth = textureSideFor(font.width);
    texHeight = textureSideFor(font.height);
    const float tw = static_cast<float>(texWidth);
    const float th = static_cast<float>(texHeight);
    for (int c = 0; c < FontFile::kGlyphCount; ++c) {
        const FontFile::Glyph& g = font.glyphs[c];
        // The u and v values are fractions of the texture side, and yOffset is a fraction of the
        // screen height.
        glyphs[c] = {static_cast<float>(g.left) / tw, static_cast<float>(g.right) / tw, static_cast<float>(g.top) / th,
                     static_cast<float>(g.bottom) / th,
                     static_cast<float>(g.offset) / static_cast<float>(screenHeight)};
        largestGlyphHeight = std::max(largestGlyphHeight, glyphs[c].vBottom - glyphs[c].vTop);
    }
    // Turns the tallest glyph from a texture fraction back to pixels and then to a screen
    // fraction, scaled by 0.8. For example, texture height 256, tallest glyph 20 px and screen
    // height 720 give 256/720 * 20/256 * 0.8 ≈ 0.0222.
    lines = th / static_cast<float>(screenHeight) * largestGlyphHeight * 0.8f;

    // White texels whose alpha is the coverage; zero outside the glyph image.
    std::vector<uint32_t> image(static_cast<size_t>(texWidth) * static_cast<size_t>(texHeight), 0u);
    for (int row = 0; row < font.height; ++row) {
        const uint8_t* from = font.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(font.width);
        uint32_t* to = image.data() + static_cast<size_t>(row) * static_cast<size_t>(texWidth);
        // Rows step by texWidth, not font.width, so each glyph-image row lands at the texture's
        // row stride. Texels outside the image stay fully transparent.
        for (int column = 0; column < font.width; ++column) to[column] = uint32_t(from[column]) << 24 | 0xFFFFFFu;
    }
    texture = std::make_unique<TextureManager>(&context);
    if (!texture->createTexture(fileName, texWidth, texHeight, 0, 1, false, 0, 0, 1.0f)) return;
    texture->updateTexture(image.data(), 0, 0);
    loaded = true;
}

// Pixel width over screen width. A 12-pixel glyph on a 1280-wide screen gives 0.009375.
float Font::glyphWidth(unsigned char code) const {
    const Glyph& g = glyphs[code];
    return (g.uRight - g.uLeft) * static_cast<float>(texWidth) / static_cast<float>(screenWidth);
}

// Each character's width is added only after the break test, so a line may pass maxWidth by one
// character before it breaks. A line with no space after its first character never breaks.
Font::Line Font::fitLine(const char* text, float spacing, float maxWidth) const {
    const float extra = (spacing - 1.0f) / static_cast<float>(screenWidth);
    float w = 0.0f;
    int lastSpace = -1;
    float widthBeforeSpace = 0.0f;
    int i = 0;
    for (; text[i] != 0; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The space is recorded before the break test. When the space itself is the first
        // character past maxWidth, the line ends just before it and widthBeforeSpace excludes it.
        if (c == ' ') {
            lastSpace = i;
            widthBeforeSpace = w;
        }
        if (c == '\n') return {i + 1, w};
        // The count stops at the space, so the next line starts with that space. A space at index
        // 0 never counts as a break point, so every line holds at least one character and callers
        // always advance.
        if (w > maxWidth && lastSpace > 0) return {lastSpace, widthBeforeSpace};
        w += glyphWidth(c) + extra;
    }
    return {i, w};
}

float Font::lineWidth(const char* text, int count, float spacing) const {
    const float extra = spacing / static_cast<float>(screenWidth);
    float w = 0.0f;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '\n') w += glyphWidth(c) + extra;
    }
    return w;
}

Font::Size Font::measureText(const char* text, float spacing, const ClipRect& clip) const {
    // Each line's width comes from lineWidth, which adds the full spacing per character where
    // fitLine adds spacing - 1. The height is lines times lineHeight, so a trailing line feed adds
    // no empty line.
    if (!loaded || !text) return {0.0f, 0.0f};
    const float maxWidth = clip.right - clip.left;
    float width = 0.0f;
    int lineCount = 0;
    while (*text) {
        const Line line = fitLine(text, spacing, maxWidth);
        width = std::max(width, lineWidth(text, line.count, spacing));
        ++lineCount;
        text += line.count;
    }
    return {width, static_cast<float>(lineCount) * lines};
}

void Font::drawText(const char* text, float x, float y, float spacing, uint32_t colour, const ClipRect& clip,
                    int alignment) {
    if (!loaded || !text) return;
    // The block width is measured only for centred or right alignment. It uses the same clip
    // width, so the lines break exactly as they will be drawn here.
    const float blockWidth = alignment == 1 || alignment == 2 ? measureText(text, spacing, clip).width : 0.0f;
    const float maxWidth = clip.right - clip.left;
    const float advance = spacing / static_cast<float>(screenWidth);
    const float th = static_cast<float>(texHeight) / static_cast<float>(screenHeight);
    float rgba[4];
    unpackColour(colour, rgba);
    while (*text) {
        const Line line = fitLine(text, spacing, maxWidth);
        float pen = x;
        if (alignment == 1) pen += (blockWidth - lineWidth(text, line.count, spacing)) * 0.5f;
        if (alignment == 2) pen += blockWidth - lineWidth(text, line.count, spacing);
        for (int i = 0; i < line.count; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // A line feed ends its line but draws nothing.
            if (c == '\n') continue;
            const Glyph& g = glyphs[c];
            const float w = glyphWidth(c);
            const float top = y + g.yOffset;
            // The quad height is the glyph's texture height turned into a screen fraction by
            // texHeight/screenHeight.
            ScreenQuad quad{pen, top, pen + w, top + (g.vBottom - g.vTop) * th, g.uLeft, g.vTop, g.uRight, g.vBottom};
            // Quads that the clip refuses are skipped, but the pen still advances so later glyphs
            // keep their places.
            if (quad.clip(clip)) queueQuad(quad, rgba);
            pen += w + advance;
        }
        text += line.count;
        y += lines;
    }
}

void Font::queueQuad(const ScreenQuad& quad, const float rgba[4]) {
    // Flushing before writing keeps the write index below kBatchQuads.
    if (queued == kBatchQuads) flush();
    const size_t first = static_cast<size_t>(queued) * 4;
    quad.writePositions(positions.get() + first * 3, context.currentViewport());
    quad.writeTextureCoordinates(coordinates.get() + first * 2);
    float* c = colours.get() + first * 4;
    for (int v = 0; v < 4; ++v, c += 4) std::copy(rgba, rgba + 4, c);
    ++queued;
}

void Font::flush() {
    if (queued == 0) return;
    const int quads = queued;
    // The count is cleared before the buffer and texture check, so a font without them drops its
    // batch instead of letting it grow.
    queued = 0;
    if (buffer < 0 || !texture) return;
    VertexArrays arrays;
    arrays.positions = positions.get();
    arrays.colours = colours.get();
    arrays.textureSets[0] = coordinates.get();
    context.updateVertexBuffer(buffer, quads * 4, arrays);
    context.useVertexBuffer(buffer);
    texture->bindToUnit(0);
    // Unit 1 is cleared so a texture left there by other drawing does not blend into the glyphs.
    context.bindTexture(1, nullptr, 0);
    context.drawTriangles(indices.get(), quads * 6);
}
