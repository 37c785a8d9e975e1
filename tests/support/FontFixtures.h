// Font files built in memory: the engine's bitmap font format from a few
// glyph rectangles over a coverage image.
#pragma once

#include <cstdint>
#include <vector>

#include "support/PictureFixtures.h"

struct TestGlyph {
    int code;
    int32_t left, right, top, bottom, offset;
};

// Header (width, height), the 256 glyph records (codes not listed are zero)
// and the coverage bytes as given (any length, to make short files).
Bytes encodeFont(int32_t width, int32_t height, const std::vector<TestGlyph>& glyphs,
                 const std::vector<uint8_t>& coverage);
