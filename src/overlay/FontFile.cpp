/*
 * Decodes the font file into a FontFile: a header of two sizes and 256 five-field glyph records,
 * then the coverage bytes.
 */
#include "overlay/FontFile.h"

#include <cstring>

#include "core/ErrorLog.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

// Assembles the value from little-endian bytes whatever the host byte order.
int32_t int32At(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool FontFile::read(VirtualFile& file) {
    *this = FontFile();
    // The header is zero-filled, so a short read leaves missing sizes and glyph fields at zero. A
    // missing size then fails the range check. With 256 glyphs the header is 8 + 256*20 = 5128
    // bytes.
    uint8_t header[kHeaderBytes] = {};
    const size_t headerRead = file.read(header, 1, sizeof header);
    width = int32At(header);
    height = int32At(header + 4);
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        reportError("txt_WrongTextureSize", file.name(), static_cast<int>(width), static_cast<int>(height));
        width = height = 0;
        return false;
    }
    for (int g = 0; g < kGlyphCount; ++g) {
        const uint8_t* p = header + 8 + g * 20;
        glyphs[g] = {int32At(p), int32At(p + 4), int32At(p + 8), int32At(p + 12), int32At(p + 16)};
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    coverage.assign(pixels, 0);
    // Coverage is read only after a complete header; otherwise it stays all zeros and the warning
    // below is logged.
    const size_t pixelsRead = headerRead == sizeof header ? file.read(coverage.data(), 1, pixels) : 0;
    if (pixelsRead < pixels) {
        logWarning(g_errorLog, "Font %s ends early; the missing part of its glyphs is blank", file.name());
    }
    return true;
}
