// font: the glyphs of the character codes 32 to 255, read as Latin-1 (each
// code is the Unicode character of that number), rendered anti-aliased at
// PIXELS pixels per em with the font's own hinting. Codes 127 to 159 (control
// characters) and characters the font lacks get no glyph. Exit status 0 when
// written, 1 when the font cannot be read or the file not written, 2 for a
// usage error.
#include "tools/FontCommands.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "resources/OutputFile.h"
#include "tools/FontPacker.h"

namespace {

constexpr int kUsage = 2;
constexpr int kMaxPixels = 256;

bool parsePixels(const char* text, int* pixels) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || value < 1 || value > kMaxPixels) return false;
    *pixels = static_cast<int>(value);
    return true;
}

// Renders the codes the font has; false (said on stderr) when the font cannot be used.
bool renderGlyphs(const char* path, int pixels, std::vector<GlyphBitmap>& glyphs) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "halvorine-tool: FreeType could not be started\n");
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, path, 0, &face) == 0;
    if (!ok) std::fprintf(stderr, "halvorine-tool: %s is not a font FreeType can read\n", path);
    if (ok && (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || FT_Set_Pixel_Sizes(face, 0, pixels) != 0)) {
        std::fprintf(stderr, "halvorine-tool: %s has no Unicode character map or no size %d\n", path, pixels);
        ok = false;
    }
    for (int code = 32; ok && code < 256; ++code) {
        if (code >= 127 && code < 160) continue;
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0) continue;
        GlyphBitmap g;
        g.code = code;
        g.width = static_cast<int>(bitmap.width);
        g.rows = static_cast<int>(bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows));
        for (int row = 0; row < g.rows; ++row) {
            const unsigned char* from = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            std::copy(from, from + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(row) * g.width);
        }
        glyphs.push_back(std::move(g));
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace

int runFont(int argc, char** argv) {
    if (argc != 3) return kUsage;
    int pixels = 0;
    if (!parsePixels(argv[1], &pixels)) {
        std::fprintf(stderr, "halvorine-tool: PIXELS is a size from 1 to %d, not %s\n", kMaxPixels, argv[1]);
        return kUsage;
    }
    std::vector<GlyphBitmap> glyphs;
    if (!renderGlyphs(argv[0], pixels, glyphs)) return 1;
    FontFile font;
    if (!packFont(glyphs, font)) {
        std::fprintf(stderr, "halvorine-tool: the glyphs of %s at %d pixels do not fit in %d x %d\n", argv[0], pixels,
                     FontFile::kMaxSide, FontFile::kMaxSide);
        return 1;
    }
    const std::vector<uint8_t> bytes = encodeFontFile(font);
    OutputFile out(argv[2], true);
    if (!out.isOpen() || out.write(bytes.data(), 1, bytes.size()) != bytes.size()) {
        std::fprintf(stderr, "halvorine-tool: cannot write %s\n", argv[2]);
        return 1;
    }
    out.close();
    std::printf("%s: %d glyphs at %d pixels, glyph image %d x %d\n", argv[2], static_cast<int>(glyphs.size()), pixels,
                font.width, font.height);
    return 0;
}
