// The font command and its packer: glyph cells laid out without overlap and
// with their ink, DejaVu Sans converted with the expected metrics, and the
// converted font in data/ reproduced by the documented command.
#include "tools/FontCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/FontFile.h"
#include "resources/VirtualFile.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "tools/FontPacker.h"

namespace {

const CommandRunner run;
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

FontFile readFont(const Bytes& bytes) {
    FontFile font;
    auto file = VirtualFile::openMemory("font", bytes.data(), bytes.size());
    font.read(*file);
    return font;
}

bool overlaps(const FontFile::Glyph& a, const FontFile::Glyph& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(FontPacker, CellsHoldAdvanceAndInkWithoutOverlap) {
    GlyphBitmap a{'a', 2, 3, 1, 3, 4, std::vector<uint8_t>(6, 200)};
    GlyphBitmap j{'j', 3, 2, -1, 0, 2, {1, 2, 3, 4, 5, 6}};  // ink left of the pen, below the baseline
    GlyphBitmap space{' ', 0, 0, 0, 0, 3, {}};
    FontFile font;
    ASSERT_TRUE(packFont({a, j, space}, font));
    const FontFile::Glyph& ga = font.glyphs['a'];
    const FontFile::Glyph& gj = font.glyphs['j'];
    EXPECT_EQ(ga.right - ga.left, 4);  // the advance
    EXPECT_EQ(ga.bottom - ga.top, 3);
    EXPECT_EQ(gj.right - gj.left, 3);  // from the ink's left edge to the advance
    EXPECT_EQ(ga.offset, 0);           // 'a' reaches highest
    EXPECT_EQ(gj.offset, 3);
    EXPECT_EQ(font.glyphs[' '].right - font.glyphs[' '].left, 3);
    EXPECT_EQ(font.glyphs[' '].bottom, font.glyphs[' '].top);
    EXPECT_FALSE(overlaps(ga, gj));
    // Ink placed at its bearing: 'a' one column into its cell, 'j' at the cell's left.
    const auto at = [&](int x, int y) { return font.coverage[static_cast<size_t>(y * font.width + x)]; };
    EXPECT_EQ(at(ga.left, ga.top), 0);
    EXPECT_EQ(at(ga.left + 1, ga.top), 200);
    EXPECT_EQ(at(gj.left, gj.top), 1);
    EXPECT_EQ(at(gj.left + 2, gj.top + 1), 6);
    // What is encoded reads back the same.
    const FontFile back = readFont(encodeFontFile(font));
    EXPECT_EQ(back.width, font.width);
    EXPECT_EQ(back.coverage, font.coverage);
    EXPECT_EQ(back.glyphs['j'].offset, 3);

    GlyphBitmap wide{'w', 5000, 1, 0, 1, 5000, std::vector<uint8_t>(5000, 1)};
    EXPECT_FALSE(packFont({wide}, font));
    EXPECT_FALSE(packFont({GlyphBitmap{300, 0, 0, 0, 0, 1, {}}}, font));
}

TEST(FontCommand, ConvertsDejaVuSansWithItsMetrics) {
    LogCapture log;
    TempDir dir;
    std::string out;
    ASSERT_EQ(run(runFont, {kDejaVu, "16", dir.file("dejavu.fnt")}, &out), 0) << log.all();
    EXPECT_NE(out.find("glyphs at 16 pixels"), std::string::npos) << out;
    const FontFile font = readFont(asBytes(dir.read("dejavu.fnt")));
    ASSERT_FALSE(font.isEmpty());

    const auto width = [&](int c) { return font.glyphs[c].right - font.glyphs[c].left; };
    const auto height = [&](int c) { return font.glyphs[c].bottom - font.glyphs[c].top; };
    const auto base = [&](int c) { return font.glyphs[c].offset + height(c); };
    for (int c = 0; c < 32; ++c) EXPECT_EQ(width(c), 0) << c;
    for (int c = 127; c < 160; ++c) EXPECT_EQ(width(c), 0) << c;
    EXPECT_GT(width(' '), 2);
    EXPECT_EQ(height(' '), 0);
    EXPECT_GT(width('W'), width('i'));
    EXPECT_GE(height('H'), 11);  // the cap height, 0.73 em
    EXPECT_LE(height('H'), 13);
    EXPECT_EQ(base('x'), base('H'));  // both stand on the baseline
    EXPECT_GT(base('g'), base('x'));  // 'g' descends below it
    EXPECT_LT(font.glyphs[0xC5].offset, font.glyphs['A'].offset);  // the ring of 'Å' above 'A'
    int lowest = 1 << 30;
    for (int c = 32; c < 256; ++c) {
        const FontFile::Glyph& g = font.glyphs[c];
        if (height(c) == 0) continue;
        lowest = std::min(lowest, g.offset);
        EXPECT_TRUE(g.left >= 0 && g.right <= font.width && g.top >= 0 && g.bottom <= font.height) << c;
        for (int d = c + 1; d < 256; ++d) {
            EXPECT_FALSE(height(d) > 0 && overlaps(g, font.glyphs[d])) << c << " and " << d;
        }
    }
    EXPECT_EQ(lowest, 0);  // the highest ink is the top of the line

    // data/fonts holds exactly what the documented command makes (an
    // absolute path reads as it is).
    EXPECT_EQ(dir.read("dejavu.fnt"), dir.read(HV_SOURCE_DIR "/data/fonts/dejavu_sans_16.fnt"));
}

TEST(FontCommand, RefusesBadArguments) {
    LogCapture log;
    TempDir dir;
    dir.write("not-a-font.ttf", "plain text");
    EXPECT_EQ(run(runFont, {kDejaVu, "0", dir.file("x.fnt")}), 2);
    EXPECT_EQ(run(runFont, {kDejaVu, "16px", dir.file("x.fnt")}), 2);
    EXPECT_EQ(run(runFont, {kDejaVu, "16"}), 2);
    EXPECT_EQ(run(runFont, {dir.file("not-a-font.ttf"), "16", dir.file("x.fnt")}), 1);
    EXPECT_EQ(run(runFont, {kDejaVu, "16", dir.file("no/such/dir/x.fnt")}), 1);
}

}  // namespace
