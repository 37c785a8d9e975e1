// FontFile: the engine's bitmap font file, read from bytes. Little-endian:
// int32 glyph image width W and height H; for the character codes 0 to 255 in
// order five int32 each: left, right, top, bottom (the glyph's pixel
// rectangle in the image, right and bottom exclusive) and its vertical offset
// in pixels from the top of the line; then W x H coverage bytes, rows from the
// top. No GL: the Font uploads what this holds; the font tool writes it.
//
// Failure contract: W or H outside 1..4096 logs txt_WrongTextureSize and
// leaves the file empty (read returns false); a file that ends early is read
// as far as it goes, the rest taken as zeros, with a warning.
#pragma once

#include <cstdint>
#include <vector>

class VirtualFile;

class FontFile {
public:
    static constexpr int kGlyphCount = 256;
    static constexpr int kMaxSide = 4096;
    static constexpr int kHeaderBytes = 8 + kGlyphCount * 5 * 4;

    struct Glyph {
        int32_t left = 0;
        int32_t right = 0;
        int32_t top = 0;
        int32_t bottom = 0;
        int32_t offset = 0;
    };

    bool read(VirtualFile& file);
    bool isEmpty() const { return coverage.empty(); }

    int32_t width = 0;   // of the glyph image
    int32_t height = 0;
    Glyph glyphs[kGlyphCount];
    std::vector<uint8_t> coverage;  // width x height, empty when refused
};
