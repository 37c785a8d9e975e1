// FontPacker: lays rendered glyphs out into the engine's font file. Each
// glyph gets a cell as wide as its advance (widened when its ink reaches past
// the pen or the advance, so no ink is lost) and as tall as its ink; the font
// draws a glyph's cell at the pen and advances by the cell width. Cells are
// packed on shelves, tallest first, one blank pixel apart so that filtering
// never mixes neighbours; of the image widths that hold them the one with the
// smallest power-of-two texture (then the smallest image) is chosen. Each
// glyph's offset is the distance from the top of the line (the highest ink of
// the font) down to its own ink.
#pragma once

#include <cstdint>
#include <vector>

#include "overlay/FontFile.h"

struct GlyphBitmap {
    int code = 0;     // 0 to 255
    int width = 0;    // ink bitmap
    int rows = 0;
    int left = 0;     // pen to the ink's left edge, pixels
    int top = 0;      // baseline up to the ink's top row, pixels
    int advance = 0;  // pen advance, pixels
    std::vector<uint8_t> coverage;  // width x rows, rows from the top
};

// False when the glyphs do not fit in a 4096 x 4096 image (or codes are out
// of range); font is then left empty.
bool packFont(const std::vector<GlyphBitmap>& glyphs, FontFile& font);

// The file's bytes as the engine reads them.
std::vector<uint8_t> encodeFontFile(const FontFile& font);
