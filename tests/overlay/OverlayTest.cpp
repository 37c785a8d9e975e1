// The overlay: letterbox fractions, image textures and hit masks (recorded
// GL); bars, fades, an image over its rectangle and the text's drop shadow
// read back from Mesa.
#include "overlay/Overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gl/GlRecorder.h"
#include "render/RenderContext.h"
#include "support/FontFixtures.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace {

class OverlayFixture : public ::testing::Test {
protected:
    std::string write(const std::string& name, const Bytes& bytes) {
        dir.write(name, asString(bytes));
        return dir.file(name);
    }
    static TestImage image(int w, int h, std::vector<uint32_t> pixels) { return {w, h, std::move(pixels)}; }

    LogCapture log;
    TempDir dir;
};

// --- Recorded ------------------------------------------------------------------

class OverlayCallsTest : public OverlayFixture {
protected:
    GlRecorder rec;
    RenderContext rc{64, 64, 8};
};

TEST_F(OverlayCallsTest, LetterboxFractionAndSceneRectangle) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float aspect;
        float fraction;
    } cases[] = {{2.3f, 0.2101449f}, {1.3333334f, 0.0f}, {1.1666667f, -0.0714286f}, {0.0f, 0.0f}, {-2.0f, 0.0f},
                 {nan, 0.0f}};
    Overlay overlay(rc, 64, 64);
    EXPECT_EQ(overlay.letterboxFraction(), 0.0f);
    EXPECT_EQ(overlay.fade(), 1.0f);
    for (const auto& c : cases) {
        overlay.setLetterbox(c.aspect);
        EXPECT_NEAR(overlay.letterboxFraction(), c.fraction, 1e-6) << c.aspect;
        const float* scene = overlay.sceneRectangle();
        EXPECT_EQ(scene[0], 0.0f);
        EXPECT_NEAR(scene[1], c.fraction, 1e-6);
        EXPECT_EQ(scene[2], 1.0f);
        EXPECT_NEAR(scene[3], 1.0f - c.fraction, 1e-6);
    }
}

TEST_F(OverlayCallsTest, ImagesGetTheSmallestTextureAndAnInsetTexelRectangle) {
    Overlay overlay(rc, 800, 600);
    overlay.reserveImages(3);
    const int wide = overlay.addImage(write("wide.bmp", encodeBmp(makePattern(300, 100, false))).c_str());
    const int huge = overlay.addImage(write("huge.bmp", encodeBmp(makePattern(5000, 1, false))).c_str());
    const int missing = overlay.addImage(dir.file("missing.bmp").c_str());
    EXPECT_EQ(overlay.addImage(dir.file("wide.bmp").c_str()), -1);  // the room is used up
    EXPECT_TRUE(log.contains("image slots are in use")) << log.all();
    ASSERT_EQ(std::vector<int>({wide, huge, missing}), std::vector<int>({0, 1, 2}));

    const OverlayImage& w = *overlay.image(wide);
    ASSERT_TRUE(w.isLoaded()) << log.all();
    EXPECT_EQ(w.textureWidth(), 512);
    EXPECT_EQ(w.textureHeight(), 128);
    EXPECT_FLOAT_EQ(w.uLeft(), 0.5f / 512);
    EXPECT_FLOAT_EQ(w.uRight(), 299.5f / 512);
    EXPECT_FLOAT_EQ(w.vTop(), 0.5f / 128);
    EXPECT_FLOAT_EQ(w.vBottom(), 99.5f / 128);
    EXPECT_FLOAT_EQ(w.widthFraction(), 300.0f / 800);
    EXPECT_FLOAT_EQ(w.heightFraction(), 100.0f / 600);

    // Wider than any texture: refused from its header, before any pixel is
    // read, and like a missing file it draws nothing.
    EXPECT_FALSE(overlay.image(huge)->isLoaded());
    EXPECT_TRUE(log.contains("size 5000 x 1, where sides of 1 to 4096")) << log.all();
    EXPECT_FALSE(overlay.image(missing)->isLoaded());
    overlay.begin();
    rec.clear();
    overlay.drawImage(huge, 0.0f, 0.0f, 1.0f, 1.0f);
    overlay.drawImage(missing, 0.0f, 0.0f, 1.0f, 1.0f);
    overlay.drawImage(-1, 0.0f, 0.0f, 1.0f, 1.0f);
    overlay.drawImage(7, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(rec.callsStartingWith("glDrawArrays").empty());
    overlay.drawImage(wide, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(rec.callsStartingWith("glDrawArrays").size(), 1u);
}

TEST_F(OverlayCallsTest, HitTestsFollowTheAlphaMaskAndTheRectangle) {
    // Alpha by column 255, 51, 50, 0 in rows 0 to 2; row 3 is hit only in its last column.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (uint32_t a : y < 3 ? std::vector<uint32_t>{255, 51, 50, 0} : std::vector<uint32_t>{0, 0, 0, 255}) {
            pixels.push_back(rgba(200, 100, 40, a));
        }
    }
    OverlayImage masked(write("mask.tga", encodeTga(image(4, 4, pixels), {.depth = 32})).c_str(), rc, 64, 64,
                        0x00FF00);
    ASSERT_TRUE(masked.isLoaded()) << log.all();
    const ClipRect screen;
    const float below = std::nextafter(0.75f, 0.0f);  // just inside the right and bottom edges
    const struct {
        float px, py;
        bool hit;
    } cases[] = {
        {0.25f, 0.25f, true},     // top-left corner: column 0
        {0.385f, 0.3f, true},     // alpha 51
        {0.51f, 0.3f, false},     // alpha 50
        {below, below, true},     // bottom-right corner: column 3, row 3
        {0.74f, 0.3f, false},     // alpha 0
        {0.75f, 0.74f, false},    // on the right edge: outside
        {0.74f, 0.75f, false},    // on the bottom edge: outside
        {0.24f, 0.3f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(masked.hitTest(0.25f, 0.25f, 0.75f, 0.75f, c.px, c.py, screen), c.hit) << c.px << ", " << c.py;
    }
    EXPECT_TRUE(masked.hitTest(0.25f, 0.25f, 0.75f, 0.75f, 0.3f, 0.3f, {0.0f, 0.31f, 0.0f, 1.0f}));
    EXPECT_FALSE(masked.hitTest(0.25f, 0.25f, 0.75f, 0.75f, 0.3f, 0.3f, {0.0f, 0.3f, 0.0f, 1.0f}));
    // A rectangle without area, or turned over, is never hit.
    EXPECT_FALSE(masked.hitTest(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, screen));
    EXPECT_FALSE(masked.hitTest(0.75f, 0.25f, 0.25f, 0.75f, 0.3f, 0.3f, screen));
    // Infinite edges: the point lands on the first pixel instead of an undefined one.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(masked.hitTest(-inf, -inf, inf, inf, 0.3f, 0.3f, screen));

    // Without alpha the colour key decides; without the key every pixel is hit.
    const uint32_t green = rgba(0, 255, 0, 0), red = rgba(255, 0, 0, 0), blue = rgba(0, 0, 255, 0);
    OverlayImage keyed(write("keyed.bmp", encodeBmp(image(2, 1, {green, red}))).c_str(), rc, 64, 64, 0x00FF00);
    OverlayImage plain(write("plain.bmp", encodeBmp(image(2, 1, {blue, red}))).c_str(), rc, 64, 64, 0x00FF00);
    EXPECT_FALSE(keyed.hitTest(0.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.5f, screen));
    EXPECT_TRUE(keyed.hitTest(0.0f, 0.0f, 1.0f, 1.0f, 0.75f, 0.5f, screen));
    EXPECT_TRUE(plain.hitTest(0.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.5f, screen));
    OverlayImage missing(dir.file("none.bmp").c_str(), rc, 64, 64, 0x00FF00);
    EXPECT_FALSE(missing.hitTest(0.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.5f, screen));
}

// --- Mesa ----------------------------------------------------------------------

class OverlayMesaTest : public OverlayFixture {};

// Red of pixel (x, y) counted from the top.
int redAt(const GlTestContext& ctx, int x, int y) {
    return static_cast<int>((ctx.readPixel(x, ctx.height() - 1 - y) >> 16) & 255);
}

TEST_F(OverlayMesaTest, BarsAndFadeAtTheirLevels) {
    GlTestContext ctx(64, 64);
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    Overlay overlay(rc, 64, 64);
    overlay.setLetterbox(2.3f);  // bars reach 13.77 pixels into the frame from each edge
    const struct {
        float fade;
        int middle;  // a white frame under the fade
    } cases[] = {{1.0f, 255}, {0.5f, 128}, {0.0f, 1}, {-3.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 255}};
    for (const auto& c : cases) {
        rc.clearColour(0xFFFFFFFF);
        overlay.setFade(c.fade);
        overlay.begin();
        overlay.drawBars();
        overlay.end();
        for (int y : {0, 13, 50, 63}) EXPECT_LE(redAt(ctx, 32, y), 2) << "bar row " << y << ", fade " << c.fade;
        for (int y : {14, 32, 49}) EXPECT_NEAR(redAt(ctx, 32, y), c.middle, 2) << "row " << y << ", fade " << c.fade;
    }
    EXPECT_EQ(rc.currentViewport(), overlay.sceneRectangle());
}

TEST_F(OverlayMesaTest, AnImageStretchesOverItsRectangle) {
    GlTestContext ctx(64, 64);
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    Overlay overlay(rc, 64, 64);
    overlay.reserveImages(1);
    const int index = overlay.addImage(write("two.bmp", encodeBmp(image(2, 1, {rgba(240, 0, 0, 0), rgba(0, 0, 240, 0)})))
                                           .c_str());
    rc.clearColour(0xFFFFFFFF);
    overlay.begin();
    overlay.drawImage(index, 0.25f, 0.25f, 0.5f, 0.25f);  // pixels 16..47 x 16..31
    overlay.end();
    // Texel centres sit on the rectangle's edges: pure colours there, a blend between.
    const auto at = [&](int x, int y) { return ctx.readPixel(x, 63 - y) & 0xFFFFFF; };
    const auto near = [](uint32_t got, int r, int g, int b) {
        return std::abs(int(got >> 16 & 255) - r) <= 10 && std::abs(int(got >> 8 & 255) - g) <= 10 &&
               std::abs(int(got & 255) - b) <= 10;
    };
    EXPECT_TRUE(near(at(16, 20), 239, 0, 0)) << std::hex << at(16, 20);
    EXPECT_TRUE(near(at(47, 31), 0, 0, 239)) << std::hex << at(47, 31);
    EXPECT_TRUE(near(at(32, 24), 119, 0, 119)) << std::hex << at(32, 24);
    for (const auto& [x, y] : {std::pair{15, 20}, {48, 20}, {20, 15}, {20, 32}}) {
        EXPECT_EQ(at(x, y), at(0, 0)) << x << ", " << y;  // the background
    }
}

TEST_F(OverlayMesaTest, TextCastsAShadowDownAndRight) {
    GlTestContext ctx(1000, 1000);  // the shadow's 0.0015 is 1.5 pixels here
    HV_REQUIRE_GL(ctx);
    std::vector<uint8_t> block(4 * 10, 255);
    const std::string font = write("block.fnt", encodeFont(4, 10, {{'A', 0, 4, 0, 10, 0}}, block));
    RenderContext rc(1000, 1000, 8);
    Overlay overlay(rc, 1000, 1000);
    overlay.text(0.5f, 0.5f, 0xFFFFFFFF, "%s", "A");  // no font yet: nothing
    overlay.setFont(font.c_str());
    rc.clearColour(0xFF808080);
    overlay.begin();
    overlay.text(0.5f, 0.5f, 0xFFFFFFFF, "%s", "A");  // text 500..504 x 500..510, shadow 501.5..505.5 x 501.5..511.5
    overlay.end();
    const auto redAt1000 = [&](int x, int y) { return redAt(ctx, x, y); };
    EXPECT_GE(redAt1000(502, 505), 250);
    EXPECT_LE(redAt1000(504, 505), 3);  // shadow right of the glyph
    EXPECT_LE(redAt1000(502, 510), 3);  // shadow below it
    EXPECT_NEAR(redAt1000(506, 505), 128, 2);
    EXPECT_NEAR(redAt1000(502, 499), 128, 2);
}

}  // namespace
