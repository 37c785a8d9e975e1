/*
 * Writes a bitmap font as an 8-byte header, a fixed table of 256 glyph records and the raw
 * coverage bytes.
 */
#include "support/FontFixtures.h"

namespace {

// Little-endian 32-bit; negative values are written as two's complement.
void put(Bytes& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

}  // namespace

Bytes encodeFont(int32_t width, int32_t height, const std::vector<TestGlyph>& glyphs,
                 const std::vector<uint8_t>& coverage) {
    std::vector<TestGlyph> table(256, TestGlyph{0, 0, 0, 0, 0, 0});
    // Every code gets a record; a later glyph with the same code replaces an earlier one.
    for (const TestGlyph& g : glyphs) table[static_cast<size_t>(g.code)] = g;
    Bytes out;
    put(out, width);
    put(out, height);
    for (const TestGlyph& g : table) {
        // Five 32-bit fields per record, so coverage starts at 8 + 256 × 20 = 5128.
        for (int32_t v : {g.left, g.right, g.top, g.bottom, g.offset}) put(out, v);
    }
    out.insert(out.end(), coverage.begin(), coverage.end());
    return out;
}
