// The font file reader: sizes that would overrun the texture-sized image are
// refused, a file that ends early is read with zeros.
#include "overlay/FontFile.h"

#include <gtest/gtest.h>

#include <climits>

#include "resources/VirtualFile.h"
#include "support/FontFixtures.h"
#include "support/LogCapture.h"

namespace {

bool readBytes(const Bytes& bytes, FontFile& font) {
    auto file = VirtualFile::openMemory("test.fnt", bytes.data(), bytes.size());
    return font.read(*file);
}

TEST(FontFile, ReadsGlyphRecordsAndCoverage) {
    LogCapture log;
    const std::vector<uint8_t> coverage = {1, 2, 3, 4, 5, 6};
    FontFile font;
    // Each glyph record lists code, left, right, top, bottom and offset, as the checks below read
    // them back.
    ASSERT_TRUE(readBytes(encodeFont(3, 2, {{65, 0, 2, 0, 2, -1}, {255, 1, 3, 1, 2, 7}}, coverage), font));
    EXPECT_EQ(font.width, 3);
    EXPECT_EQ(font.height, 2);
    EXPECT_EQ(font.glyphs[65].right, 2);
    EXPECT_EQ(font.glyphs[65].offset, -1);
    EXPECT_EQ(font.glyphs[255].left, 1);
    EXPECT_EQ(font.glyphs[255].offset, 7);
    EXPECT_EQ(font.coverage, coverage);
    // A complete file reads without any log line.
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

TEST(FontFile, RefusesSizesOutsideOneTo4096) {
    const struct {
        int32_t width, height;
    } cases[] = {{0, 8}, {8, 0}, {-1, 8}, {8, -16}, {4097, 1}, {1, 4097}, {65536, 65536}, {INT32_MIN, INT32_MIN}};
    for (const auto& c : cases) {
        LogCapture log;
        FontFile font;
        EXPECT_FALSE(readBytes(encodeFont(c.width, c.height, {}, std::vector<uint8_t>(64, 9)), font))
            << c.width << " x " << c.height;
        // A refused font is left empty with width 0.
        EXPECT_TRUE(font.isEmpty());
        EXPECT_EQ(font.width, 0);
        EXPECT_TRUE(log.contains("txt_WrongTextureSize")) << log.all();
    }
    LogCapture log;
    FontFile largest;
    // 4096 x 1 is accepted, the largest side allowed.
    EXPECT_TRUE(readBytes(encodeFont(4096, 1, {}, std::vector<uint8_t>(4096, 1)), largest));
    EXPECT_EQ(largest.coverage.size(), 4096u);
}

TEST(FontFile, AShortFileIsReadWithZeros) {
    LogCapture log;
    FontFile font;
    ASSERT_TRUE(readBytes(encodeFont(4, 2, {{66, 0, 4, 0, 2, 0}}, {7, 7, 7}), font));
    // A 4 x 2 image needs 8 coverage bytes. Only 3 are present, so the other 5 read as zero.
    EXPECT_EQ(font.coverage, (std::vector<uint8_t>{7, 7, 7, 0, 0, 0, 0, 0}));
    EXPECT_EQ(font.glyphs[66].right, 4);
    EXPECT_TRUE(log.contains("ends early")) << log.all();

    // Cut inside the glyph table: the missing records are zero.
    Bytes cut = encodeFont(2, 2, {{32, 0, 2, 0, 0, 0}, {200, 1, 2, 1, 2, 0}}, {});
    // 8 bytes of sizes plus 100 records of 20 bytes keep the record for code 32 and cut off the
    // one for code 200.
    cut.resize(8 + 100 * 20);
    ASSERT_TRUE(readBytes(cut, font));
    EXPECT_EQ(font.glyphs[32].right, 2);
    EXPECT_EQ(font.glyphs[200].right, 0);
    EXPECT_EQ(font.coverage, (std::vector<uint8_t>(4, 0)));

    // Without even the sizes there is nothing to read.
    EXPECT_FALSE(readBytes(Bytes{4, 0, 0}, font));
}

}  // namespace
