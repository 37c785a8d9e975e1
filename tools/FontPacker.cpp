/*
 * Turns rendered glyph bitmaps into a FontFile, and that into bytes. packFont checks the glyphs
 * and gives each one a cell. It packs the inked cells with shelve at every candidate width and
 * keeps the width with the smallest texture. It then places the cells at that width and copies
 * their ink in. encodeFontFile writes the result as little-endian 32-bit integers followed by the
 * coverage bytes.
 */
#include "tools/FontPacker.h"

#include <algorithm>
#include <cstdint>

#include "overlay/OverlayUnits.h"

namespace {

// Blank pixels left after every cell on a shelf and below every shelf.
constexpr int kGap = 1;

// glyph points into the vector given to packFont, so a cell is only valid while that vector lives;
// x and y are set only by a placing shelve.
struct Cell {
    const GlyphBitmap* glyph;
    int width;
    int inkX;  // where the ink starts in the cell
    int x = 0;
    int y = 0;
};

// The image height when cells (tallest first) are shelved into width, or
// INT32_MAX when one does not fit.
int shelve(std::vector<Cell>& cells, int width, bool place) {
    // The gap is added after every cell, but the width test covers only the cell itself: at width
    // 10, cells 4 wide sit at x 0 and 5, and a third one opens a new shelf.
    int x = 0, y = 0, shelfHeight = 0;
    for (Cell& c : cells) {
        if (c.width > width) return INT32_MAX;
        if (x + c.width > width) {
            y += shelfHeight + kGap;
            x = 0;
            shelfHeight = 0;
        }
        if (place) {
            c.x = x;
            c.y = y;
        }
        x += c.width + kGap;
        // A shelf is as tall as its tallest ink; with cells sorted tallest first, that is the
        // shelf's first cell.
        shelfHeight = std::max(shelfHeight, c.glyph->rows);
    }
    return y + shelfHeight;
}

// Little-endian two's complement: -1 gives four 0xFF bytes.
void putInt32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace

bool packFont(const std::vector<GlyphBitmap>& glyphs, FontFile& font) {
    font = FontFile();
    std::vector<Cell> cells;
    std::vector<Cell> blanks;  // no ink: a width, but no room in the image
    int highest = 0;
    for (const GlyphBitmap& g : glyphs) {
        if (g.code < 0 || g.code >= FontFile::kGlyphCount || g.width < 0 || g.rows < 0 ||
            g.coverage.size() != static_cast<size_t>(g.width) * static_cast<size_t>(g.rows)) {
            return false;
        }
        // Left -1, width 5, advance 4 gives a cell 5 wide with ink at 0; left 1, width 3, advance
        // 6 gives a cell 6 wide with ink at 1.
        const int from = std::min(0, g.left);
        const int to = std::max(g.advance, g.left + g.width);
        const Cell cell{&g, to - from, g.left - from};
        if (g.rows > 0 && g.width > 0) {
            cells.push_back(cell);
            highest = std::max(highest, g.top);
        } else {
            blanks.push_back(cell);
        }
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.glyph->rows > b.glyph->rows; });

    int bestWidth = 0, bestHeight = 0;
    int64_t bestTexture = INT64_MAX, bestImage = INT64_MAX;
    for (int width = 1; width <= FontFile::kMaxSide; ++width) {
        // With no inked cells shelve returns 0, hence the minimum of 1; a width narrower than some
        // cell yields INT32_MAX and is skipped.
        const int height = std::max(shelve(cells, width, false), 1);
        if (height > FontFile::kMaxSide) continue;
        const int64_t texture = int64_t(textureSideFor(width)) * textureSideFor(height);
        const int64_t image = int64_t(width) * height;
        // Strictly smaller, so on a full tie the narrowest width wins.
        if (texture < bestTexture || (texture == bestTexture && image < bestImage)) {
            bestTexture = texture;
            bestImage = image;
            bestWidth = width;
            bestHeight = height;
        }
    }
    if (bestWidth == 0) return false;
    shelve(cells, bestWidth, true);

    font.width = bestWidth;
    font.height = bestHeight;
    font.coverage.assign(static_cast<size_t>(bestWidth) * static_cast<size_t>(bestHeight), 0);
    for (const Cell& c : blanks) font.glyphs[c.glyph->code] = {0, c.width, 0, 0, 0};
    for (const Cell& c : cells) {
        const GlyphBitmap& g = *c.glyph;
        // Offset example: highest top 12 and glyph top 9 put this ink 3 rows below the line's top.
        font.glyphs[g.code] = {c.x, c.x + c.width, c.y, c.y + g.rows, highest - g.top};
        for (int row = 0; row < g.rows; ++row) {
            const uint8_t* from = g.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width);
            // Ink starts inkX into its cell; the rest of the cell stays zero.
            uint8_t* to = font.coverage.data() + static_cast<size_t>(c.y + row) * static_cast<size_t>(bestWidth) +
                          static_cast<size_t>(c.x + c.inkX);
            std::copy(from, from + g.width, to);
        }
    }
    return true;
}

std::vector<uint8_t> encodeFontFile(const FontFile& font) {
    std::vector<uint8_t> out;
    out.reserve(FontFile::kHeaderBytes + font.coverage.size());
    putInt32(out, font.width);
    putInt32(out, font.height);
    for (const FontFile::Glyph& g : font.glyphs) {
        for (int32_t v : {g.left, g.right, g.top, g.bottom, g.offset}) putInt32(out, v);
    }
    out.insert(out.end(), font.coverage.begin(), font.coverage.end());
    return out;
}
