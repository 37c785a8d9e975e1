// Fonts: line fitting and measuring on a small block font (recorded GL),
// drawing read back from Mesa: alignment, line feeds, clipping with the
// texture cut to match, and the converted DejaVu font at its glyphs' pixels;
// batching into one draw per font.
#include "overlay/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gl/GlRecorder.h"
#include "overlay/Overlay.h"
#include "render/RenderContext.h"
#include "resources/VirtualFile.h"
#include "support/FontFixtures.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

constexpr float kPx = 1.0f / 64.0f;  // one pixel of the 64 x 64 test screen

// A 16 x 10 glyph image: 'A' a 4 x 10 block, 'B' a 4 x 4 block two pixels
// down, 'C' 4 x 10 whose right half is empty, and a blank space 2 wide;
// '%' shows as 'A', 's' and 'n' as 'B'.
Bytes blockFont() {
    std::vector<uint8_t> coverage(16 * 10, 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 4; ++x) coverage[y * 16 + x] = 255;
        for (int x = 8; x < 10; ++x) coverage[y * 16 + x] = 255;
        if (y < 4) {
            for (int x = 4; x < 8; ++x) coverage[y * 16 + x] = 255;
        }
    }
    return encodeFont(16, 10, {{'A', 0, 4, 0, 10, 0}, {'B', 4, 8, 0, 4, 2}, {'C', 8, 12, 0, 10, 0}, {' ', 12, 14, 0, 0, 0},
                               {'%', 0, 4, 0, 10, 0}, {'s', 4, 8, 0, 4, 2}, {'n', 4, 8, 0, 4, 2}},
                      coverage);
}

class FontFixture : public ::testing::Test {
protected:
    FontFixture() {
        dir.write("blocks.fnt", asString(blockFont()));
    }
    std::string blocks() const { return dir.file("blocks.fnt"); }

    LogCapture log;
    TempDir dir;
};

// --- Recorded ------------------------------------------------------------------

class FontCallsTest : public FontFixture {
protected:
    GlRecorder rec;
    RenderContext rc{64, 64, 8};
};

TEST_F(FontCallsTest, GlyphRecordsAndLineHeight) {
    Font font(rc, blocks().c_str(), 64, 64);
    ASSERT_TRUE(font.isLoaded()) << log.all();
    EXPECT_EQ(font.textureWidth(), 16);
    EXPECT_EQ(font.textureHeight(), 16);
    EXPECT_FLOAT_EQ(font.glyph('B').uLeft, 4.0f / 16);
    EXPECT_FLOAT_EQ(font.glyph('B').vBottom, 4.0f / 16);
    EXPECT_FLOAT_EQ(font.glyph('B').yOffset, 2.0f / 64);
    EXPECT_FLOAT_EQ(font.glyphWidth('A'), 4 * kPx);
    // 80 % of the tallest glyph (10 pixels).
    EXPECT_FLOAT_EQ(font.lineHeight(), 8 * kPx);
}

TEST_F(FontCallsTest, FitLineBreaksBeforeTheLastSpaceOrAtALineFeed) {
    Font font(rc, blocks().c_str(), 64, 64);
    // Spacing 1 makes fitLine's per-character extra (spacing - 1) zero.
    const struct {
        const char* text;
        float maxWidth;
        int count;
        float width;  // pixels
    } cases[] = {
        {"AA AA", 6 * kPx, 2, 8},    // past the width at the space: the line ends before it
        {"A AA AA", 11 * kPx, 4, 14},  // the last space seen before passing the width
        {"A\nAA", 1.0f, 2, 4},       // the line feed is consumed
        {"AAAA", kPx, 4, 16},        // no space: no break
        {" AAAA", kPx, 5, 18},       // a space at the start is no break
        {"AB", 1.0f, 2, 8},
        {"", 1.0f, 0, 0},
    };
    for (const auto& c : cases) {
        const Font::Line line = font.fitLine(c.text, 1.0f, c.maxWidth);
        EXPECT_EQ(line.count, c.count) << c.text;
        EXPECT_NEAR(line.width, c.width * kPx, 1e-6) << c.text;
    }
    // Spacing 0 takes one pixel off each character while fitting.
    EXPECT_NEAR(font.fitLine("AB", 0.0f, 1.0f).width, 6 * kPx, 1e-6);
}

TEST_F(FontCallsTest, MeasureTakesTheWidestLineWithFullSpacing) {
    Font font(rc, blocks().c_str(), 64, 64);
    const Font::Size size = font.measureText("AB\nA", 2.0f, ClipRect());
    EXPECT_NEAR(size.width, 12 * kPx, 1e-6);  // (4 + 2) * 2
    EXPECT_NEAR(size.height, 16 * kPx, 1e-6);
    // Broken against the clip rectangle's width: "AA AA" becomes two lines.
    EXPECT_NEAR(font.measureText("AA AA", 1.0f, {0.0f, 6 * kPx, 0.0f, 1.0f}).height, 16 * kPx, 1e-6);
    Font missing(rc, dir.file("missing.fnt").c_str(), 64, 64);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.measureText("AB", 0.0f, ClipRect()).width, 0.0f);
}

TEST_F(FontCallsTest, TextIsOneDrawPerFontUntilTheBatchIsFull) {
    Overlay overlay(rc, 100000, 64);  // a wide screen: no glyph is clipped away
    overlay.setFont(blocks().c_str());
    overlay.begin();
    rec.clear();
    overlay.text(0.0f, 0.0f, 0xFFFFFFFF, "AB %d", 7);
    overlay.text(0.0f, 0.2f, 0xFF00FF00, "%s", "CA");
    EXPECT_TRUE(rec.callsStartingWith("glDrawElements").empty());
    overlay.end();
    EXPECT_EQ(rec.callsStartingWith("glDrawElements").size(), 1u);

    // Formatted texts are cut at 255 characters; every glyph casts a shadow.
    const std::string longText(300, 'A');
    overlay.begin();
    overlay.text(0.0f, 0.0f, 0xFFFFFFFF, "%s", longText.c_str());
    EXPECT_EQ(overlay.font()->queuedQuads(), 2 * Overlay::kMaxTextLength);
    rec.clear();
    overlay.text(0.0f, 0.0f, 0xFFFFFFFF, "%s", longText.c_str());
    overlay.text(0.0f, 0.0f, 0xFFFFFFFF, "%s", longText.c_str());
    overlay.end();
    // 1530 quads: one full batch drawn on the way, the rest at the end.
    EXPECT_EQ(rec.callsStartingWith("glDrawElements").size(), 2u);
}

TEST_F(FontCallsTest, FormatsAreLiteralsThatMatchTheirArguments) {
    static_assert(std::is_constructible_v<TextFormat<int>, const char (&)[3]>);
    static_assert(!std::is_constructible_v<TextFormat<>, const char*>);
    static_assert(!std::is_constructible_v<TextFormat<const char*>, const std::string&>);
    // A percent sign in a typed text stays a character.
    Overlay overlay(rc, 100000, 64);
    overlay.setFont(blocks().c_str());
    overlay.begin();
    overlay.text(0.0f, 0.0f, 0xFFFFFFFF, "%s", "A%sA%n");
    EXPECT_EQ(overlay.font()->queuedQuads(), 2 * 6);
    overlay.text(0.0f, 0.0f, 0xFFFFFFFF, "100%% %5.1f", 2.5);  // "100%   2.5": one glyph with ink
    EXPECT_EQ(overlay.font()->queuedQuads(), 2 * (6 + 1));
    overlay.end();
}

// --- Mesa ----------------------------------------------------------------------

struct PixelRect {
    int x0, y0, x1, y1;  // pixels from the top left, end exclusive
};

// Every pixel of the frame is lit (red above half) exactly where a rectangle
// says; reports the first few that are not.
void expectLit(const GlTestContext& ctx, const std::vector<PixelRect>& rects, const char* what) {
    const std::vector<uint8_t> frame = ctx.readRgba();
    int wrong = 0;
    std::string report;
    for (int y = 0; y < ctx.height(); ++y) {
        for (int x = 0; x < ctx.width(); ++x) {
            bool expected = false;
            for (const PixelRect& r : rects) expected = expected || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
            const size_t at = (static_cast<size_t>(ctx.height() - 1 - y) * ctx.width() + x) * 4;
            const bool lit = frame[at] > 128;
            if (lit != expected && ++wrong <= 5) {
                report += " (" + std::to_string(x) + ", " + std::to_string(y) + ")=" + std::to_string(frame[at]);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what << ":" << report;
}

class FontMesaTest : public FontFixture {
protected:
    GlTestContext ctx{64, 64};
};

TEST_F(FontMesaTest, LinesAreAlignedWithinTheWidestLine) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    Overlay overlay(rc, 64, 64);
    Font font(rc, blocks().c_str(), 64, 64);
    ASSERT_TRUE(font.isLoaded()) << log.all();
    const PixelRect firstLine[2] = {{8, 8, 12, 18}, {12, 10, 16, 14}};
    // The second line is one line height (8 pixels) lower, placed in the
    // 8-pixel block by the alignment.
    const struct {
        int alignment;
        int secondX;
    } cases[] = {{0, 8}, {1, 10}, {2, 12}};
    for (const auto& c : cases) {
        rc.clearColour(0xFF000000);
        overlay.begin();
        font.drawText("AB\nA", 8 * kPx, 8 * kPx, 0.0f, 0xFFFFFFFF, ClipRect(), c.alignment);
        font.flush();
        overlay.end();
        expectLit(ctx, {firstLine[0], firstLine[1], {c.secondX, 16, c.secondX + 4, 26}},
                  ("alignment " + std::to_string(c.alignment)).c_str());
    }
}

TEST_F(FontMesaTest, AClippedGlyphKeepsTheTexelsOfItsVisiblePart) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    Overlay overlay(rc, 64, 64);
    Font font(rc, blocks().c_str(), 64, 64);
    rc.clearColour(0xFF000000);
    overlay.begin();
    // 'C' shows ink in its left two columns: cut there, both stay whole.
    font.drawText("CC", 8 * kPx, 8 * kPx, 0.0f, 0xFFFFFFFF, {0.0f, 10 * kPx, 0.0f, 1.0f}, 0);
    // 'A' cut at the bottom keeps its top rows.
    font.drawText("A", 30 * kPx, 8 * kPx, 0.0f, 0xFFFFFFFF, {0.0f, 1.0f, 0.0f, 12 * kPx}, 0);
    font.flush();
    overlay.end();
    expectLit(ctx, {{8, 8, 10, 18}, {30, 8, 34, 12}}, "clipped");
}

TEST_F(FontMesaTest, ConvertedDejaVuTextLandsOnItsGlyphPixels) {
    HV_REQUIRE_GL(ctx);
    const char* path = HV_SOURCE_DIR "/data/fonts/dejavu_sans_16.fnt";
    RenderContext rc(64, 64, 8);
    Overlay overlay(rc, 64, 64);
    Font font(rc, path, 64, 64);
    ASSERT_TRUE(font.isLoaded()) << log.all();
    auto file = VirtualFile::openDisk(path, true);
    FontFile reference;
    ASSERT_TRUE(reference.read(*file));

    rc.clearColour(0xFF000000);
    overlay.begin();
    font.drawText("Hg", 4 * kPx, 20 * kPx, 0.0f, 0xFFFFFFFF, ClipRect(), 0);
    font.flush();
    overlay.end();

    // Whole pixels in, texel centres on pixel centres: each pixel shows its
    // glyph's coverage, tinted and blended by 255/256.
    std::vector<int> expected(64 * 64, 0);
    int pen = 4;
    for (unsigned char c : {'H', 'g'}) {
        const FontFile::Glyph& g = reference.glyphs[c];
        for (int y = g.top; y < g.bottom; ++y) {
            for (int x = g.left; x < g.right; ++x) {
                const int sx = pen + x - g.left;
                const int sy = 20 + g.offset + y - g.top;
                const double a = reference.coverage[static_cast<size_t>(y * reference.width + x)] / 255.0;
                expected[sy * 64 + sx] = static_cast<int>(std::lround(255.0 * a * (255.0 / 256) * (255.0 / 256)));
            }
        }
        pen += g.right - g.left;
    }
    const std::vector<uint8_t> frame = ctx.readRgba();
    int inked = 0, wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int got = frame[(static_cast<size_t>(63 - y) * 64 + x) * 4];
            inked += expected[y * 64 + x] > 128;
            if (std::abs(got - expected[y * 64 + x]) > 3 && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << ", expected " << expected[y * 64 + x];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 20);  // the glyphs have ink
}

}  // namespace
