// TextureManager: levels and formats read back from real Mesa with
// glGetTexImage, sharing and release through the render context's registry,
// the size-limit halving with the recording GL table, and the frame choice.
#include "render/TextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/RenderContext.h"
#include "gl/GlApi.h"
#include "gl/GlRecorder.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace {

// One texture level as GL reports it: its size, the internal format it chose, and its texels as
// RGBA bytes packed into words.
struct Level {
    int width = 0;
    int height = 0;
    GLint internalFormat = 0;
    std::vector<uint32_t> pixels;  // red in the low byte
};

// bindTarget differs from imageTarget only for cube faces. Texels are read only when both sides
// are positive, and a level GL does not hold reports width 0, so callers use width 0 to find where
// a mipmap chain ends. The binding is reset to 0 afterwards so later reads and draws do not
// inherit it.
Level readLevel(GLenum bindTarget, int32_t texture, GLenum imageTarget, int level) {
    Level out;
    gl.BindTexture(bindTarget, static_cast<GLuint>(texture));
    gl.GetTexLevelParameteriv(imageTarget, level, GL_TEXTURE_WIDTH, &out.width);
    gl.GetTexLevelParameteriv(imageTarget, level, GL_TEXTURE_HEIGHT, &out.height);
    gl.GetTexLevelParameteriv(imageTarget, level, GL_TEXTURE_INTERNAL_FORMAT, &out.internalFormat);
    if (out.width > 0 && out.height > 0) {
        out.pixels.resize(static_cast<size_t>(out.width) * out.height);
        // Each texel is four bytes, so every row is a whole multiple of 4 and this alignment adds
        // no padding; it is set so the read does not depend on state left by earlier calls.
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.GetTexImage(imageTarget, level, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    }
    gl.BindTexture(bindTarget, 0);
    return out;
}

// Shorthand for plain 2D textures, where the bind target and the image target are the same.
Level read2d(int32_t texture, int level) { return readLevel(GL_TEXTURE_2D, texture, GL_TEXTURE_2D, level); }

// Plain per-channel reference of the halving rule.
TestImage referenceHalve(const TestImage& in) {
    // Each side halves down to a floor of 1, so a 2 × 1 level becomes 1 × 1 rather than 1 × 0.
    TestImage out{in.width > 1 ? in.width / 2 : 1, in.height > 1 ? in.height / 2 : 1, {}};
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // On a side of length 1 both sample coordinates collapse to 0, so the same texel is
            // counted twice along that side; 2 × 1 to 1 × 1 reads (0,0), (1,0), (0,0), (1,0).
            const int x0 = in.width > 1 ? 2 * x : 0, x1 = in.width > 1 ? 2 * x + 1 : 0;
            const int y0 = in.height > 1 ? 2 * y : 0, y1 = in.height > 1 ? 2 * y + 1 : 0;
            uint32_t word = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (uint32_t p : {in.at(x0, y0), in.at(x1, y0), in.at(x0, y1), in.at(x1, y1)}) {
                    // Each of the four samples loses its low two bits before the sum, so the sum
                    // never exceeds 4 × 63 = 252 and fits its byte. Four texels at 255 give 252,
                    // and values 1, 2, 3, 3 give 0 rather than their rounded mean of 2.
                    sum += ((p >> shift) & 255) >> 2;
                }
                // Alpha, at shift 24, is halved the same way, so an all-opaque level yields alpha
                // 252; tests of RGB textures wrap the result in opaque again before comparing.
                word |= sum << shift;
            }
            out.pixels.push_back(word);
        }
    }
    return out;
}

// Forces alpha to 255 in every word. It takes the image by value, so the caller's image is left
// unchanged.
TestImage opaque(TestImage image) {
    for (uint32_t& p : image.pixels) p |= 0xFF000000u;
    return image;
}

// The size asserts come first and stop the test on a mismatch, which guarantees level.pixels holds
// width × height words before it is indexed. The first differing pixel stops the check, with its
// index in the message.
void expectLevel(const Level& level, const TestImage& expected, const std::string& what) {
    ASSERT_EQ(level.width, expected.width) << what;
    ASSERT_EQ(level.height, expected.height) << what;
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        ASSERT_EQ(level.pixels[i], expected.pixels[i]) << what << " pixel " << i;
    }
}

// Each test gets a fresh 64 × 64 GL context, a log capture and a temporary directory whose files
// are the texture sources. Every test passes ctx to HV_REQUIRE_GL before making any GL call.
class TextureManagerMesaTest : public ::testing::Test {
protected:
    // Writing an existing name again replaces its bytes, which the reload tests rely on. The
    // returned full path is the texture name that managers, the log and reloadFile see.
    std::string write(const std::string& name, const Bytes& bytes) {
        dir.write(name, asString(bytes));
        return dir.file(name);
    }

    // Tests set fields here before handing it to a TextureManager constructor, so the cases in a
    // loop differ only in the fields they change.
    TextureOptions options;  // the managers' options
    LogCapture log;
    GlTestContext ctx{64, 64};
    TempDir dir;
};

TEST_F(TextureManagerMesaTest, MipmapChainDownToOnePixel) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const TestImage image = makePattern(8, 4, false);
    const std::string name = write("chain.bmp", encodeBmp(image));
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    ASSERT_EQ(tm.count(), 1);
    const TextureManager::Entry& e = tm.entry(0);
    EXPECT_GE(e.glTexture, 0);
    EXPECT_EQ(e.width, 8);
    EXPECT_EQ(e.height, 4);
    // Format 1 is what a plain RGB image gets at the default texture bits without compression.
    EXPECT_EQ(e.format, 1);
    EXPECT_EQ(tm.hasColourKey(), 0);
    EXPECT_EQ(tm.hasAlpha(), 0);
    // 8 × 4, 4 × 2, 2 × 1, 1 × 1, and nothing after. An RGB texture reads
    // back with alpha 255 whatever the halving did to the alpha bytes.
    TestImage expected = opaque(image);
    // Levels 0 to 3 are checked, and expected is halved after each check so that it always
    // describes the next level.
    for (int level = 0; level < 4; ++level) {
        const Level got = read2d(e.glTexture, level);
        EXPECT_EQ(got.internalFormat, GL_RGB8);
        expectLevel(got, opaque(expected), "level " + std::to_string(level));
        expected = referenceHalve(expected);
    }
    // Level 4 reporting width 0 shows that the chain stops at 1 × 1.
    EXPECT_EQ(read2d(e.glTexture, 4).width, 0);
}

TEST_F(TextureManagerMesaTest, ReductionDropsTheFirstLevels) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // Reduction 2 drops two halvings before upload: 512 × 256 becomes 256 × 128, then 128 × 64.
    // The chain below that runs 128 × 64, 64 × 32, 32 × 16, 16 × 8, 8 × 4, 4 × 2, 2 × 1 and 1 × 1,
    // which is eight levels numbered 0 to 7.
    options.reduction = 2;
    options.filter = 4;
    const TestImage image = makePattern(512, 256, false);
    const std::string name = write("big.tga", encodeTga(image, {.depth = 24}));
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(name.c_str(), false, 0, 0, 1.0f));
    const TextureManager::Entry& e = tm.entry(0);
    EXPECT_EQ(e.width, 128);
    EXPECT_EQ(e.height, 64);
    // The reference halves from the opaque image, so alpha shrinks to 252 and below; opaque at
    // each comparison restores the 255 that an RGB texture reads back with.
    TestImage expected = referenceHalve(referenceHalve(opaque(image)));
    for (int level = 0; level < 8; ++level) {
        expectLevel(read2d(e.glTexture, level), opaque(expected), "level " + std::to_string(level));
        expected = referenceHalve(expected);
    }
    EXPECT_EQ(read2d(e.glTexture, 7).width, 1);
    EXPECT_EQ(read2d(e.glTexture, 8).width, 0);
}

TEST_F(TextureManagerMesaTest, FilterModesWithoutMipmapsUploadOneLevel) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const std::string name = write("one.bmp", encodeBmp(makePattern(4, 4, false)));
    // Modes 0 and 2 each upload a single level and differ only in the minification filter: nearest
    // for 0, linear for 2.
    for (int filter : {0, 2}) {
        options.filter = filter;
        TextureManager tm(&rc, {}, options);
        ASSERT_TRUE(tm.loadTexture(name.c_str(), false, 0, 0, 1.0f));
        EXPECT_EQ(read2d(tm.entry(0).glTexture, 0).width, 4);
        EXPECT_EQ(read2d(tm.entry(0).glTexture, 1).width, 0) << "filter " << filter;
        // The texture is bound just for the parameter query and unbound after it, so the next pass
        // starts unbound.
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tm.entry(0).glTexture));
        GLint minFilter = 0;
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(minFilter, filter == 0 ? GL_NEAREST : GL_LINEAR);
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }
    // linearOnly forces mode 2 whatever the setting.
    options.filter = 4;
    TextureManager linear(&rc, {.linearOnly = true}, options);
    // Filter 4 is asked for, but linearOnly in the setup overrides it.
    EXPECT_EQ(linear.filterMode(), 2);
}

TEST_F(TextureManagerMesaTest, ColourKeyPixelsBecomeTransparent) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    TestImage image = makePattern(4, 4, false);
    image.pixels[5] = rgba(0, 255, 0, 0);  // the default key, pure green
    image.pixels[6] = rgba(0, 254, 0, 0);  // near it: not the key
    const std::string name = write("key.bmp", encodeBmp(image));
    struct Case {
        int bits;
        bool compression;
        int format;
    };
    // Each case pairs texture bits and compression with the keyed format expected: 32 bits gives
    // 4, 16 bits gives 2, and compressed gives 6. In every case the key marks the manager as
    // having a colour key.
    for (const Case c : {Case{32, false, 4}, Case{16, false, 2}, Case{32, true, 6}}) {
        options.textureBits = c.bits;
        options.compression = c.compression;
        TextureManager tm(&rc, {}, options);
        ASSERT_TRUE(tm.loadTexture(name.c_str(), false, 0, 0, 1.0f));
        EXPECT_EQ(tm.hasColourKey(), 1);
        EXPECT_EQ(tm.entry(0).format, c.format);
        // Only the uncompressed 32-bit case is compared texel for texel, since 16-bit and
        // compressed storage do not keep every channel bit.
        if (c.format == 4) {
            TestImage expected = opaque(image);
            // The keyed texel reads back as 0 in every channel, alpha included, while its
            // neighbour, one step off in green, stays opaque.
            expected.pixels[5] = 0;
            expectLevel(read2d(tm.entry(0).glTexture, 0), expected, "keyed level 0");
        }
    }
    // A key written as 0xRRGGBB compares with blue in its high byte.
    options = {};
    // Pixel 5 gets a new colour so that it matches only the explicit key set below and not the
    // default green.
    image.pixels[5] = rgba(0x11, 0x22, 0x33, 0);
    const std::string other = write("key2.bmp", encodeBmp(image));
    options.colourKey = 0x332211;
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(other.c_str(), false, 0, 0, 1.0f));
    EXPECT_EQ(tm.hasColourKey(), 1);
    EXPECT_EQ(read2d(tm.entry(0).glTexture, 0).pixels[5], 0u);
}

TEST_F(TextureManagerMesaTest, AlphaAndFormatsFollowTheSettings) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const TestImage withAlpha = makePattern(4, 4, true);
    const std::string alphaName = write("alpha.tga", encodeTga(withAlpha, {.depth = 32}));
    const std::string plainName = write("plain.bmp", encodeBmp(makePattern(4, 4, false)));
    // The expected compressed internal formats come from the context's capabilities, falling back
    // to RGBA4 or RGB5 when the capability is 0.
    const GlCapabilities& caps = rc.capabilities();
    struct Case {
        const char* what;
        int bits;
        bool compression;
        int screenDepth;
        int colorbits;
        // A reference into alphaName or plainName, both of which outlive the array.
        const std::string& name;
        int format;
        GLint internalFormat;
    };
    // The last case shows that a screen depth of 16 turns compression off and gives format 0 with
    // RGB5, even though 32 bits and compression are asked for.
    const Case cases[] = {
        {"alpha, 32 bits", 32, false, 0, 16, alphaName, 4, GL_RGBA8},
        {"alpha, 16 bits", 16, false, 0, 16, alphaName, 3, GL_RGBA4},
        {"alpha, compressed", 32, true, 0, 16, alphaName, 7, caps.compressedAlphaFormat ? caps.compressedAlphaFormat : GL_RGBA4},
        {"plain, 16 bits", 16, false, 0, 16, plainName, 0, GL_RGB5},
        {"plain, compressed", 32, true, 0, 16, plainName, 5, caps.compressedRgbFormat ? caps.compressedRgbFormat : GL_RGB5},
        {"screen depth: colorbits, never compressed", 32, true, 16, 16, plainName, 0, GL_RGB5},
    };
    for (const Case& c : cases) {
        options.textureBits = c.bits;
        options.compression = c.compression;
        options.colourBits = c.colorbits;
        TextureManager tm(&rc, {.screenDepth = c.screenDepth}, options);
        ASSERT_TRUE(tm.loadTexture(c.name.c_str(), false, 0, 0, 1.0f)) << c.what;
        EXPECT_EQ(tm.entry(0).format, c.format) << c.what;
        const Level level = read2d(tm.entry(0).glTexture, 0);
        // Mesa may report the sized format it chose for the 4- and 5-bit ones.
        if (c.format == 4 || c.format >= 5) {
            EXPECT_EQ(level.internalFormat, c.internalFormat) << c.what;
        }
        // The alpha image is compared without opaque because format 4 keeps its alpha bytes.
        if (c.format == 4) expectLevel(level, withAlpha, "alpha kept");
    }
    // Checked after the loop: a nonzero compressedRgbFormat means the compressed cases above used
    // a real compressed format rather than the fallback.
    EXPECT_NE(caps.compressedRgbFormat, 0) << "Mesa offers S3TC";
}

TEST_F(TextureManagerMesaTest, WrongSizesAddNoEntry) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // 12 is not a power of two, so the picture is refused even though it is small.
    const std::string name = write("odd.bmp", encodeBmp(makePattern(12, 8, false)));
    TextureManager tm(&rc, {.capacity = 2}, options);
    EXPECT_FALSE(tm.loadTexture(name.c_str(), false, 0, 0, 1.0f));
    EXPECT_EQ(tm.count(), 0);
    // The report names the path and both sides; neither flag nor any registry slot changes.
    EXPECT_TRUE(log.contains("txt_WrongTextureSize [" + name + ", 12, 8]")) << log.all();
    EXPECT_EQ(tm.hasColourKey(), 0);
    EXPECT_EQ(tm.hasAlpha(), 0);
    EXPECT_EQ(rc.textureRegistry().textureAt(0), nullptr);
    // A .bmp is opened once (the JPEG test looks at the open file): one report.
    log.clear();
    // A count of exactly 1 shows that a failed open is reported once.
    EXPECT_FALSE(tm.loadTexture(dir.file("missing.bmp").c_str(), false, 0, 0, 1.0f));
    EXPECT_EQ(log.count("txt_FilenotFound"), 1) << log.all();
    // Wider than any texture: refused from the picture's header, never decoded.
    const std::string wide = write("wide.bmp", encodeBmp(makePattern(8192, 2, false, 4)));
    EXPECT_FALSE(tm.loadTexture(wide.c_str(), false, 0, 0, 1.0f));
    EXPECT_TRUE(log.contains("size 8192 x 2, where sides of 1 to 4096")) << log.all();
    // createTexture applies the same side limits: both 8192 and 0 are refused, and no entry is
    // added.
    EXPECT_FALSE(tm.createTexture("made", 8192, 8, 0, 0, false, 0, 0, 1.0f));
    EXPECT_FALSE(tm.createTexture("made", 0, 8, 0, 0, false, 0, 0, 1.0f));
    EXPECT_EQ(tm.count(), 0);
}

TEST_F(TextureManagerMesaTest, GreyHeightMapBecomesANormalMap) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    TestImage grey{4, 4, {}};
    for (int i = 0; i < 16; ++i) {
        // Multiplying by 53 spreads the sixteen greys: i = 0 to 5 give 0, 53, 106, 159, 212 and 9
        // (265 − 256).
        const uint32_t v = static_cast<uint32_t>((i * 53) % 256);
        // Channels up to 8 apart still count as grey.
        grey.pixels.push_back(rgba(v, std::min<uint32_t>(255, v + (i % 3 == 0 ? 8 : 0)), v, 0));
    }
    const std::string greyName = write("height.bmp", encodeBmp(grey));
    const float scale = 4.0f;
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(greyName.c_str(), false, 0, TextureManager::kTypeNormalMap, scale));
    EXPECT_EQ(tm.entry(0).format, 1);  // 32 bits, no compression
    const Level level = read2d(tm.entry(0).glTexture, 0);
    ASSERT_EQ(level.width, 4);
    // Height is the mean of the three channels scaled to 0..1; for i = 3 the texel is 159, 167,
    // 159 and its height is 485 / 765 ≈ 0.634. The % 4 wraps the right and bottom neighbours of
    // the last column and row to the first ones.
    auto heightAt = [&](int x, int y) {
        const uint32_t p = grey.at(x % 4, y % 4);
        return static_cast<float>((p & 255) + ((p >> 8) & 255) + ((p >> 16) & 255)) / 3.0f / 255.0f;
    };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each slope is the difference to the right or lower neighbour, multiplied by the bump
            // scale.
            const float du = scale * (heightAt(x, y) - heightAt(x + 1, y));
            const float dv = scale * (heightAt(x, y) - heightAt(x, y + 1));
            // l normalises (du, dv, 1). A flat spot has du = dv = 0 and l = 1, and encodes to 128,
            // 128, 255, the value the non-finite cases expect.
            const float l = 1.0f / std::sqrt(du * du + dv * dv + 1.0f);
            // static_cast<int> truncates toward zero, so a negative component moves up toward 128
            // before the offset is added; alpha is always 255.
            const uint32_t want = rgba(128 + static_cast<int>(127 * du * l), 128 + static_cast<int>(127 * dv * l),
                                       128 + static_cast<int>(127 * l), 255);
            EXPECT_EQ(level.pixels[static_cast<size_t>(y) * 4 + x], want) << x << "," << y;
        }
    }
    // A bump scale that is not a finite number gives a flat normal map.
    for (const float bad : {std::nanf(""), INFINITY}) {
        // The log is cleared so that the message must come from this load.
        log.clear();
        TextureManager flat(&rc, {}, options);
        ASSERT_TRUE(flat.loadTexture(greyName.c_str(), false, 0, TextureManager::kTypeNormalMap, bad));
        EXPECT_TRUE(log.contains("is not a finite number")) << log.all();
        const Level flatLevel = read2d(flat.entry(0).glTexture, 0);
        ASSERT_EQ(flatLevel.pixels.size(), 16u);
        for (const uint32_t p : flatLevel.pixels) EXPECT_EQ(p, rgba(128, 128, 255, 255)) << bad;
    }
    // A coloured picture of type 3 is uploaded as it is.
    const TestImage colour = makePattern(4, 4, false);
    const std::string colourName = write("colour.bmp", encodeBmp(colour));
    TextureManager coloured(&rc, {}, options);
    ASSERT_TRUE(coloured.loadTexture(colourName.c_str(), false, 0, TextureManager::kTypeNormalMap, scale));
    // The coloured pattern is not grey, so the normal map type leaves its texels as loaded, with
    // alpha 255.
    expectLevel(read2d(coloured.entry(0).glTexture, 0), opaque(colour), "coloured type 3");
}

TEST_F(TextureManagerMesaTest, SameNameTypeAndParameterShareOneTexture) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const TestImage image = makePattern(4, 4, false);
    const std::string name = write("shared.bmp", encodeBmp(image));
    // first lives on the heap so it can be destroyed partway through while second keeps using the
    // texture.
    auto first = std::make_unique<TextureManager>(&rc, TextureManager::Setup{}, options);
    TextureManager second(&rc, {}, options);
    // otherParameter differs only in the last loadTexture argument, 2.0 instead of 1.0, and that
    // is enough to give it a texture of its own.
    TextureManager otherParameter(&rc, {}, options);
    ASSERT_TRUE(first->loadTexture(name.c_str(), true, 0, 0, 1.0f));
    log.clear();
    ASSERT_TRUE(second.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    EXPECT_FALSE(log.contains("txt_LoadBMP")) << "shared textures are not decoded again";
    ASSERT_TRUE(otherParameter.loadTexture(name.c_str(), true, 0, 0, 2.0f));
    const int32_t texture = first->entry(0).glTexture;
    EXPECT_EQ(second.entry(0).glTexture, texture);
    EXPECT_NE(otherParameter.entry(0).glTexture, texture);
    // The sharer takes no registry slot: slot 0 holds the creator and slot 1 the manager with the
    // other parameter.
    EXPECT_EQ(rc.textureRegistry().textureAt(0), first.get());
    EXPECT_EQ(rc.textureRegistry().textureAt(1), &otherParameter);

    // Destroying the creator leaves the sharer's texture intact.
    first.reset();
    EXPECT_EQ(rc.textureRegistry().textureAt(0), nullptr);
    // IsTexture and the texel read show that the GL name survives for as long as second holds it.
    ASSERT_TRUE(gl.IsTexture(static_cast<GLuint>(texture)));
    expectLevel(read2d(texture, 0), opaque(image), "after the creator is gone");

    // With sharing off, the same name loads again.
    options.sharing = false;
    TextureManager unshared(&rc, {}, options);
    // Without sharing, the load makes a new GL name even though otherParameter already holds one
    // for the same name and parameter 2.0.
    ASSERT_TRUE(unshared.loadTexture(name.c_str(), true, 0, 0, 2.0f));
    EXPECT_NE(unshared.entry(0).glTexture, otherParameter.entry(0).glTexture);
}

TEST_F(TextureManagerMesaTest, LastHolderDeletesTheTexture) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const std::string name = write("held.bmp", encodeBmp(makePattern(2, 2, false)));
    auto a = std::make_unique<TextureManager>(&rc, TextureManager::Setup{}, options);
    auto b = std::make_unique<TextureManager>(&rc, TextureManager::Setup{}, options);
    ASSERT_TRUE(a->loadTexture(name.c_str(), false, 0, 0, 1.0f));
    ASSERT_TRUE(b->loadTexture(name.c_str(), false, 0, 0, 1.0f));
    const GLuint texture = static_cast<GLuint>(a->entry(0).glTexture);
    // The sharer goes first, and the texture must survive until the creator, its last holder, is
    // destroyed.
    b.reset();
    EXPECT_TRUE(gl.IsTexture(texture));
    a.reset();
    EXPECT_FALSE(gl.IsTexture(texture));
    // Once both managers are gone, every registry slot is empty.
    for (int slot = 0; slot < rc.textureRegistry().slotCount(); ++slot) EXPECT_EQ(rc.textureRegistry().textureAt(slot), nullptr);
}

TEST_F(TextureManagerMesaTest, SharingTakesOnlyEntriesTheOtherHolds) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const std::string x = write("x.bmp", encodeBmp(makePattern(2, 2, false)));
    const std::string y = write("y.bmp", encodeBmp(makePattern(4, 2, false, 3)));
    TextureManager one(&rc, {}, options);
    ASSERT_TRUE(one.loadTexture(x.c_str(), false, 0, 0, 1.0f));
    // The second image's name matches `one`, which holds no entry 1: it is
    // loaded, and the creation search then shares one's texture.
    TextureManager two(&rc, {.capacity = 2}, options);
    ASSERT_TRUE(two.loadTexture(y.c_str(), false, 0, 0, 1.0f));
    ASSERT_TRUE(two.loadTexture(x.c_str(), false, 0, 0, 1.0f));
    EXPECT_EQ(two.count(), 2);
    // Entry 1 of two uses the texture of one's entry 0 and carries its width of 2.
    EXPECT_EQ(two.entry(1).glTexture, one.entry(0).glTexture);
    EXPECT_EQ(two.entry(1).width, 2);
    // A full manager refuses a further image.
    EXPECT_FALSE(two.loadTexture(x.c_str(), false, 0, 0, 1.0f));
    // Both of the two entries are filled, so the load is refused with this report.
    EXPECT_TRUE(log.contains("all 2 entries are in use"));
}

TEST_F(TextureManagerMesaTest, CubeFacesGoIntoOneTexture) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    ASSERT_EQ(rc.capabilities().cubeMap, 1);
    // Face n, loaded with third argument n, lands on kTargets[n − 1]; the order is −X, +X, −Z, +Z,
    // +Y, −Y.
    static const GLenum kTargets[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB,
                                       GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB,
                                       GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB};
    std::vector<TestImage> faces;
    TextureManager cube(&rc, {.capacity = 6}, options);
    for (int face = 1; face <= 6; ++face) {
        faces.push_back(makePattern(4, 4, false, 3 + face));
        const std::string name = write("face" + std::to_string(face) + ".bmp", encodeBmp(faces.back()));
        // The third argument is the face number from 1 to 6; the fourth, 2, is the type these
        // faces load with.
        ASSERT_TRUE(cube.loadTexture(name.c_str(), false, face, 2, 1.0f));
    }
    EXPECT_EQ(cube.count(), 6);
    EXPECT_GE(cube.entry(0).glTexture, 0);
    // Only entry 0 carries the cube's GL name; the other five entries hold −1.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(cube.entry(i).glTexture, -1);
    for (int i = 0; i < 6; ++i) {
        expectLevel(readLevel(GL_TEXTURE_CUBE_MAP_ARB, cube.entry(0).glTexture, kTargets[i], 0), opaque(faces[i]),
                    "face " + std::to_string(i + 1));
        // Level 2 of a 4 × 4 face is 1 × 1, so each face has a full mipmap chain.
        EXPECT_EQ(readLevel(GL_TEXTURE_CUBE_MAP_ARB, cube.entry(0).glTexture, kTargets[i], 2).width, 1);
    }
    // An animation cannot be a later face.
    const std::string fan = write("anim.fan", encodeFan({encodeBmp(makePattern(4, 4, false))}, 1, 5));
    // partial holds one face, and the animation offered as face 2 is refused, so its count stays
    // 1.
    TextureManager partial(&rc, {.capacity = 6}, options);
    ASSERT_TRUE(partial.loadTexture(dir.file("face1.bmp").c_str(), false, 1, 2, 1.0f));
    EXPECT_FALSE(partial.loadTexture(fan.c_str(), false, 2, 2, 1.0f));
    EXPECT_EQ(partial.count(), 1);
}

TEST_F(TextureManagerMesaTest, AnimationFramesAreEntries) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    std::vector<TestImage> images;
    std::vector<Bytes> frames;
    for (int i = 0; i < 3; ++i) {
        images.push_back(makePattern(4, 2, true, 2 + i));
        frames.push_back(encodeTga(images.back(), {.imageType = 10, .depth = 32}));
    }
    const std::string name = write("anim.fan", encodeFan(frames, 2, 10, {'p', 'r', 'e'}));
    const std::string still = write("still.bmp", encodeBmp(makePattern(2, 2, false)));
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(still.c_str(), false, 0, 0, 1.0f));
    // Saved before the animation loads, so its deletion can be checked afterwards.
    const GLuint stillTexture = static_cast<GLuint>(tm.entry(0).glTexture);
    // The animation replaces what the manager held, and lets go of it.
    ASSERT_TRUE(tm.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    EXPECT_FALSE(gl.IsTexture(stillTexture));
    EXPECT_EQ(tm.count(), 3);
    // Capacity follows the frame count of three, since the load replaced the manager's earlier
    // contents.
    EXPECT_EQ(tm.capacity(), 3);
    EXPECT_EQ(tm.frameRate(), 10.0f);
    EXPECT_EQ(tm.hasAlpha(), 1);
    int registrations = 0;
    for (int slot = 0; slot < rc.textureRegistry().slotCount(); ++slot) registrations += rc.textureRegistry().textureAt(slot) == &tm;
    // Each frame takes its own registry slot, so the manager appears three times.
    EXPECT_EQ(registrations, 3);
    for (int i = 0; i < 3; ++i) {
        // A frame's entry name is the file path followed by its frame index, so frame 0 is named
        // after anim.fan with a trailing 0.
        EXPECT_EQ(std::string(tm.entry(i).name), name + std::to_string(i));
        // The images are compared without opaque because these frames carry alpha and hasAlpha is
        // 1.
        expectLevel(read2d(tm.entry(i).glTexture, 0), images[i], "frame " + std::to_string(i));
    }
    // A second load of the container shares frame 0 and uploads the others again.
    TextureManager again(&rc, {}, options);
    ASSERT_TRUE(again.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    EXPECT_EQ(again.entry(0).glTexture, tm.entry(0).glTexture);
    EXPECT_NE(again.entry(1).glTexture, tm.entry(1).glTexture);
}

TEST_F(TextureManagerMesaTest, CreatedTextureTakesUpdatesOnACopy) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.createTexture("overlay.bmp", 4, 4, 1, 0, false, 0, 0, 1.0f));
    EXPECT_EQ(tm.entry(0).format, 4);
    EXPECT_EQ(read2d(tm.entry(0).glTexture, 0).width, 4);
    // Level 2 of 4 × 4 is 1 × 1, so creation allocates a full mipmap chain before any pixels are
    // supplied.
    EXPECT_EQ(read2d(tm.entry(0).glTexture, 2).width, 1);
    TestImage image = makePattern(4, 4, false);
    image.pixels[3] = rgba(0, 255, 0, 77);  // key colour, whatever its alpha
    const std::vector<uint32_t> original = image.pixels;
    tm.updateTexture(image.pixels.data(), 0, 0);
    // The keying that updateTexture applies must not appear in the caller's buffer.
    EXPECT_EQ(image.pixels, original) << "the caller's pixels are left alone";
    TestImage expected = opaque(image);
    expected.pixels[3] = 0;
    expectLevel(read2d(tm.entry(0).glTexture, 0), expected, "updated level 0");
    // Level 1 is the halving of the keyed level 0 without opaque, so alpha is halved too. The
    // block holding pixel 3 is pixels 2, 3, 6 and 7, with alphas 255, 0, 255 and 255, giving 3 ×
    // 63 = 189 in pixel 1 of level 1.
    expectLevel(read2d(tm.entry(0).glTexture, 1), referenceHalve(expected), "updated level 1");
    tm.updateTexture(image.pixels.data(), 1, 0);   // out of range: ignored
    tm.updateTexture(image.pixels.data(), -1, 0);
}

// Draws a quad over the whole viewport with unit 0's texture and reads its centre.
uint32_t drawTexturedQuad(RenderContext& rc, GlTestContext& ctx) {
    // Depth test and culling are off so the quad always covers the viewport; the identity matrices
    // let vertices at ±1 span it exactly.
    rc.setRenderState(kDepthOff, kWriteOn, kWriteOn, kCullOff, kBlendOpaque);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // A white vertex colour lets the texture colour come through unchanged, and leaves the quad
    // white when no texture is enabled.
    gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Cleared to opaque black first, so an undrawn centre would read 0.
    rc.clearColour(0xFF000000u);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0.0f, 0.0f);
    gl.Vertex2f(-1.0f, -1.0f);
    gl.TexCoord2f(1.0f, 0.0f);
    gl.Vertex2f(1.0f, -1.0f);
    gl.TexCoord2f(1.0f, 1.0f);
    gl.Vertex2f(1.0f, 1.0f);
    gl.TexCoord2f(0.0f, 1.0f);
    gl.Vertex2f(-1.0f, 1.0f);
    gl.End();
    rc.finish();
    // Masking off alpha leaves 0xRRGGBB for the callers to compare. With single-colour 2 × 2
    // textures, the centre's colour does not depend on filtering.
    return ctx.readPixel(ctx.width() / 2, ctx.height() / 2) & 0x00FFFFFFu;
}

TEST_F(TextureManagerMesaTest, BindToUnitDrawsTheCurrentFrame) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // With speed 25 and a frame rate of 10, the frame advances every 2.5 time units.
    options.animationSpeed = 25.0f;
    const TestImage red{2, 2, std::vector<uint32_t>(4, rgba(255, 0, 0, 0))};
    const TestImage blue{2, 2, std::vector<uint32_t>(4, rgba(0, 0, 255, 0))};
    const std::string name = write("blink.fan", encodeFan({encodeBmp(red), encodeBmp(blue)}, 1, 10));
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    struct Case {
        float time;
        uint32_t colour;  // 0xRRGGBB read back
    };
    // Time 0 gives frame 0, red; 2.5 gives frame 1, blue; 5 gives frame 2, which wraps to 0, red;
    // −0.1 counts backwards into the last frame, blue.
    for (const Case c : {Case{0.0f, 0xFF0000u}, Case{2.5f, 0x0000FFu}, Case{5.0f, 0xFF0000u}, Case{-0.1f, 0x0000FFu}}) {
        tm.placement().update({}, nullptr, c.time, false);
        tm.bindToUnit(0);
        EXPECT_EQ(drawTexturedQuad(rc, ctx), c.colour) << "time " << c.time;
    }
    // Uploading another texture leaves the unit's binding as the render
    // context believes it to be.
    tm.placement().update({}, nullptr, 0.0f, false);
    tm.bindToUnit(0);
    const TestImage green{2, 2, std::vector<uint32_t>(4, rgba(0, 200, 0, 0))};
    TextureManager other(&rc, {}, options);
    ASSERT_TRUE(other.loadTexture(write("green.bmp", encodeBmp(green)).c_str(), true, 0, 0, 1.0f));
    // Still red, so other's upload did not leave its own texture in place of tm's.
    EXPECT_EQ(drawTexturedQuad(rc, ctx), 0xFF0000u);
    other.bindToUnit(0);
    // 200 in green reads back as 0xC8.
    EXPECT_EQ(drawTexturedQuad(rc, ctx), 0x00C800u);

    // A manager whose load failed switches the unit off: the quad is white.
    TextureManager failed(&rc, {}, options);
    EXPECT_FALSE(failed.loadTexture(dir.file("missing.bmp").c_str(), true, 0, 0, 1.0f));
    failed.bindToUnit(0);
    EXPECT_EQ(drawTexturedQuad(rc, ctx), 0xFFFFFFu);
    // The failed bind leaves GL_TEXTURE_2D disabled, so the quad takes its white vertex colour.
    EXPECT_FALSE(gl.IsEnabled(GL_TEXTURE_2D));
}

// ---- A changed picture file --------------------------------------------------

// Every texture loaded from the file gets the new pixels and mipmaps under
// the GL name it had: the creator, a sharer, an unshared copy and one of
// another type; a texture created under the same name (an overlay's) keeps its own.
TEST_F(TextureManagerMesaTest, ReloadRefillsEveryTextureFromTheFileInPlace) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    // The original is 8 × 4 and the reload gives 4 × 4, so a loaded texture may change size on
    // reload.
    const std::string name = write("wall.bmp", encodeBmp(makePattern(8, 4, false)));
    TextureManager creator(&rc, {}, options);
    TextureManager sharer(&rc, {}, options);
    // bump loads the same file as a normal map with parameter 2.0, so it gets its own texture. The
    // new picture is coloured, so its reload uploads the texels as they are and it matches the
    // others.
    TextureManager bump(&rc, {}, options);
    ASSERT_TRUE(creator.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    ASSERT_TRUE(sharer.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    ASSERT_TRUE(bump.loadTexture(name.c_str(), true, 0, TextureManager::kTypeNormalMap, 2.0f));
    options.sharing = false;
    TextureManager unshared(&rc, {}, options);
    ASSERT_TRUE(unshared.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    TextureManager created(&rc, {}, options);
    // created uses the file's path as its name but holds no pixels from the file.
    ASSERT_TRUE(created.createTexture(name.c_str(), 4, 4, 0, 0, false, 0, 0, 1.0f));
    const TestImage blank{4, 4, std::vector<uint32_t>(16, rgba(8, 8, 8, 255))};
    created.updateTexture(blank.pixels.data(), 0, 0);
    const int32_t shared = creator.entry(0).glTexture;
    const int32_t own = unshared.entry(0).glTexture;

    // Another size and colour key pixels: prepared as a load prepares them.
    TestImage image = makePattern(4, 4, false, 5);
    image.pixels[5] = rgba(0, 255, 0, 0);
    write("wall.bmp", encodeBmp(image));
    // The sharer's entry is its creator's texture: three textures to refill.
    EXPECT_EQ(TextureManager::reloadFile(rc.textureRegistry(), name.c_str()), 3);
    // The GL names stay the same; only the contents and mipmaps are refilled.
    EXPECT_EQ(creator.entry(0).glTexture, shared);
    EXPECT_EQ(sharer.entry(0).glTexture, shared);
    EXPECT_EQ(unshared.entry(0).glTexture, own);
    EXPECT_EQ(creator.hasColourKey(), 1);
    TestImage expected = opaque(image);
    expected.pixels[5] = 0;
    for (int32_t texture : {shared, own, bump.entry(0).glTexture}) {
        expectLevel(read2d(texture, 0), expected, "level 0");
        expectLevel(read2d(texture, 1), referenceHalve(expected), "level 1");
        // 4 × 4, then 2 × 2, then 1 × 1, so level 2 is the last.
        EXPECT_EQ(read2d(texture, 2).width, 1);
    }
    expectLevel(read2d(created.entry(0).glTexture, 0), blank, "a created texture");
    // A file no texture came from is nobody's business.
    EXPECT_EQ(TextureManager::reloadFile(rc.textureRegistry(), dir.file("other.bmp").c_str()), 0);
}

// A picture that is refused leaves every texture as it was, with a line naming the file.
TEST_F(TextureManagerMesaTest, RefusedReloadChangesNothing) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    const TestImage image = makePattern(4, 4, false);
    const std::string name = write("kept.bmp", encodeBmp(image));
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(name.c_str(), true, 0, 0, 1.0f));
    const Bytes whole = encodeBmp(image);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"garbage", asBytes("not a picture at all")},
        {"truncated", Bytes(whole.begin(), whole.begin() + 40)},
        {"a side that is not a power of two", encodeBmp(makePattern(6, 4, false))},
    };
    for (const Case& c : cases) {
        write("kept.bmp", c.bytes);
        log.clear();
        // Each refusal returns −1, names the file in the log and leaves level 0 and its halving
        // untouched. The log is cleared per case so the name must come from this reload.
        EXPECT_EQ(TextureManager::reloadFile(rc.textureRegistry(), name.c_str()), -1) << c.what;
        EXPECT_TRUE(log.contains("kept.bmp")) << c.what << ": " << log.all();
        expectLevel(read2d(tm.entry(0).glTexture, 0), opaque(image), c.what);
        // The inner opaque supplies the original alpha to halve, and the outer one restores the
        // 255 that the RGB texture reads back with.
        expectLevel(read2d(tm.entry(0).glTexture, 1), opaque(referenceHalve(opaque(image))), c.what);
    }
    std::remove(dir.file("kept.bmp").c_str());
    // Once the file is deleted, the reload is refused the same way.
    EXPECT_EQ(TextureManager::reloadFile(rc.textureRegistry(), name.c_str()), -1) << "a missing file";
    expectLevel(read2d(tm.entry(0).glTexture, 0), opaque(image), "a missing file");
}

// A cube face refills its face of the cube texture but keeps its size; an
// animation refills each frame but keeps its frame count.
TEST_F(TextureManagerMesaTest, ReloadKeepsCubeFaceSizesAndFrameCounts) {
    HV_REQUIRE_GL(ctx);
    RenderContext rc(64, 64, 8);
    TextureManager cube(&rc, {.capacity = 6}, options);
    for (int face = 1; face <= 6; ++face) {
        const std::string name = write("f" + std::to_string(face) + ".bmp", encodeBmp(makePattern(4, 4, false, face)));
        ASSERT_TRUE(cube.loadTexture(name.c_str(), false, face, 2, 1.0f));
    }
    const TestImage third = makePattern(4, 4, false, 9);
    write("f3.bmp", encodeBmp(third));
    // f3 is face 3, which lands on −Z, and one texture is refilled.
    EXPECT_EQ(TextureManager::reloadFile(rc.textureRegistry(), dir.file("f3.bmp").c_str()), 1);
    expectLevel(readLevel(GL_TEXTURE_CUBE_MAP_ARB, cube.entry(0).glTexture, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB, 0),
                opaque(third), "face 3");
    // 8 × 8 differs from the face's 4 × 4, so this reload is refused and face 3 keeps the pattern
    // just loaded.
    write("f3.bmp", encodeBmp(makePattern(8, 8, false)));
    EXPECT_EQ(TextureManager::reloadFile(rc.textureRegistry(), dir.file("f3.bmp").c_str()), -1);
    expectLevel(readLevel(GL_TEXTURE_CUBE_MAP_ARB, cube.entry(0).glTexture, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB, 0),
                opaque(third), "face 3 after a refused size");

    // Frame i is made with seed + i as makePattern's fourth argument, so frames(2, 7) holds the
    // patterns made with 7 and 8; frame 1 is compared against 8 below.
    auto frames = [](int count, int seed) {
        std::vector<Bytes> out;
        for (int i = 0; i < count; ++i) out.push_back(encodeBmp(makePattern(2, 2, false, seed + i)));
        return out;
    };
    const std::string fan = write("anim.fan", encodeFan(frames(2, 1), 1, 10));
    TextureManager anim(&rc, {}, options);
    ASSERT_TRUE(anim.loadTexture(fan.c_str(), true, 0, 0, 1.0f));
    write("anim.fan", encodeFan(frames(2, 7), 1, 10));
    // The frame count is the same, so two textures are refilled.
    EXPECT_EQ(TextureManager::reloadFile(rc.textureRegistry(), fan.c_str()), 2);
    expectLevel(read2d(anim.entry(1).glTexture, 0), opaque(makePattern(2, 2, false, 8)), "frame 1");
    write("anim.fan", encodeFan(frames(3, 3), 1, 10));
    // Three frames where two were loaded: the reload is refused and frame 1 keeps its pattern.
    EXPECT_EQ(TextureManager::reloadFile(rc.textureRegistry(), fan.c_str()), -1);
    expectLevel(read2d(anim.entry(1).glTexture, 0), opaque(makePattern(2, 2, false, 8)), "frame 1 kept");
}

// ---- Recording GL ----------------------------------------------------------

// The recorder prints any non-null pointer as "ptr".
const void* const kSomePixels = &kSomePixels;

TEST(TextureManagerCalls, ImagesLargerThanTheDriverLimitAreHalvedUntilTheyFit) {
    TextureOptions options;
    LogCapture log;
    TempDir dir;
    GlRecorder rec;
    // The driver limit is set before the context is made, since the context reads it into its
    // capabilities, as the assert shows.
    rec.setInteger(GL_MAX_TEXTURE_SIZE, 16);
    RenderContext rc(64, 64, 0);
    ASSERT_EQ(rc.capabilities().maxTextureSize, 16);
    dir.write("big.bmp", asString(encodeBmp(makePattern(64, 32, false))));
    // Cleared after the context is built, so the recorded calls come only from the manager.
    rec.clear();
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(dir.file("big.bmp").c_str(), true, 0, 0, 1.0f));
    // 64 × 32 is halved twice to fit the limit of 16: first to 32 × 16, then to 16 × 8.
    EXPECT_EQ(tm.entry(0).width, 16);
    EXPECT_EQ(tm.entry(0).height, 8);
    const std::vector<std::string> uploads = rec.callsStartingWith("glTexImage2D(");
    ASSERT_EQ(uploads.size(), 5u);  // 16 × 8 down to 1 × 1
    EXPECT_EQ(uploads[0], GlRecorder::format("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGB8, 16, 8, 0, GL_RGBA,
                                             GL_UNSIGNED_BYTE, kSomePixels));
    // Level 4 is 1 × 1 and still uses GL_RGB8 and RGBA bytes.
    EXPECT_EQ(uploads[4], GlRecorder::format("glTexImage2D", GL_TEXTURE_2D, 4, GL_RGB8, 1, 1, 0, GL_RGBA,
                                             GL_UNSIGNED_BYTE, kSomePixels));
    // Creation: alignment, name, binding, wrap and filters, in that order.
    const std::vector<std::string>& calls = rec.calls();
    // Returns the index of the first call equal to the text, or −1 if there is none.
    auto at = [&](const std::string& call) {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == call) return static_cast<int>(i);
        }
        return -1;
    };
    const int align = at(GlRecorder::format("glPixelStorei", GL_UNPACK_ALIGNMENT, 1));
    const int gen = at(GlRecorder::format("glGenTextures", 1));
    // The test expects the generated name to be 1.
    const int bind = at(GlRecorder::format("glBindTexture", GL_TEXTURE_2D, 1));
    // With loadTexture's second argument true, the S wrap is GL_REPEAT; the anisotropy test below
    // passes false and sees GL_CLAMP on T.
    const int wrap = at(GlRecorder::format("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT));
    const int minFilter =
        at(GlRecorder::format("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR));
    // With align ≥ 0 and each later index above an earlier one, every call in the chain must have
    // been found.
    EXPECT_GE(align, 0);
    EXPECT_LT(align, gen);
    EXPECT_LT(gen, bind);
    EXPECT_LT(bind, wrap);
    EXPECT_LT(wrap, minFilter);
}

TEST(TextureManagerCalls, AnisotropyOnlyInFilterModeFive) {
    TextureOptions options;
    LogCapture log;
    TempDir dir;
    GlRecorder rec;
    rec.setExtensions("GL_EXT_texture_filter_anisotropic");
    rec.setInteger(GL_MAX_TEXTURE_SIZE, 2048);
    rec.setFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f);
    RenderContext rc(64, 64, 0);
    dir.write("a.bmp", asString(encodeBmp(makePattern(2, 2, false))));
    // Only mode 5 sets anisotropy to the driver's 8; mode 4 makes no such call.
    for (int filter : {4, 5}) {
        options.filter = filter;
        rec.clear();
        TextureManager tm(&rc, {}, options);
        ASSERT_TRUE(tm.loadTexture(dir.file("a.bmp").c_str(), false, 0, 0, 1.0f));
        EXPECT_EQ(rec.contains(GlRecorder::format("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f)),
                  filter == 5);
        EXPECT_TRUE(rec.contains(GlRecorder::format("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP)));
    }
}

// The level filter mode 5 sets: the driver's maximum on a GPU, none on a
// software rasterizer, and what the options ask for within the driver's
// maximum on either.
TEST(TextureManagerCalls, AnisotropyFollowsTheRendererAndTheOptions) {
    // A GPU asking for 0 gets the driver's 16; llvmpipe and softpipe asking for 0 get none plus a
    // log line. llvmpipe asking for 4 gets 4, asking for 1 gives no call, and asking for 64 is cut
    // to the driver's 16.
    struct Case {
        const char* renderer;
        float wanted;
        float expected;  // 0: no anisotropy call
    } cases[] = {
        {"Radeon RX 6600", 0.0f, 16.0f},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0.0f, 0.0f},
        {"softpipe", 0.0f, 0.0f},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 4.0f, 4.0f},
        {"Radeon RX 6600", 1.0f, 0.0f},
        {"Radeon RX 6600", 64.0f, 16.0f},
    };
    TempDir dir;
    dir.write("a.bmp", asString(encodeBmp(makePattern(2, 2, false))));
    TextureOptions textures;
    textures.filter = 5;
    for (const Case& c : cases) {
        LogCapture log;
        // A fresh log and recorder per case, so the renderer string and the recorded calls do not
        // carry over.
        GlRecorder rec;
        rec.setExtensions("GL_EXT_texture_filter_anisotropic");
        rec.setString(GL_RENDERER, c.renderer);
        rec.setInteger(GL_MAX_TEXTURE_SIZE, 2048);
        rec.setFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f);
        RenderOptions options;
        options.anisotropy = c.wanted;
        // The anisotropy wish travels in the RenderOptions given to the context, not in the
        // texture options.
        RenderContext rc(64, 64, 0, options);
        rec.clear();
        TextureManager tm(&rc, {}, textures);
        ASSERT_TRUE(tm.loadTexture(dir.file("a.bmp").c_str(), false, 0, 0, 1.0f));
        const std::string anisotropyCall = GlRecorder::format("glTexParameterf", GL_TEXTURE_2D,
                                                              GL_TEXTURE_MAX_ANISOTROPY_EXT, c.expected);
        // Only the prefix up to the value, so it matches an anisotropy call with any value.
        const std::string anyAnisotropy = "glTexParameterf(" + std::to_string(GL_TEXTURE_2D) + ", " +
                                          std::to_string(GL_TEXTURE_MAX_ANISOTROPY_EXT) + ", ";
        if (c.expected > 0.0f) {
            EXPECT_TRUE(rec.contains(anisotropyCall)) << c.renderer << " asking for " << c.wanted;
        } else {
            EXPECT_TRUE(rec.callsStartingWith(anyAnisotropy).empty()) << c.renderer << " asking for " << c.wanted;
        }
        // Turning it off unasked is said in the log.
        EXPECT_EQ(log.contains("Anisotropic filtering is off"), c.wanted == 0.0f && c.expected == 0.0f)
            << c.renderer;
    }
}

TEST(TextureManagerCalls, ManagersWithoutOptionsTakeTheContexts) {
    LogCapture log;
    GlRecorder rec;
    RenderOptions options;
    options.textures.filter = 1;
    options.textures.sharing = false;
    options.textures.colourKey = 0x123456;
    options.textures.animationSpeed = 12.5f;
    options.textures.mipmapBias = 0.25f;
    RenderContext rc(64, 64, 0, options);
    // Built with only the context, the manager takes the context's texture options, including the
    // filter mode and the mipmap bias as its LOD bias.
    const TextureManager fromContext(&rc);
    EXPECT_EQ(fromContext.options(), options.textures);
    EXPECT_EQ(fromContext.filterMode(), 1);
    EXPECT_EQ(fromContext.placement().lodBias(), 0.25f);
    // Options of its own win; without a context the defaults apply.
    const TextureManager own(&rc, {}, TextureOptions{});
    EXPECT_EQ(own.options(), TextureOptions{});
    EXPECT_EQ(own.placement().lodBias(), TexturePlacement::kDefaultMipmapBias);
    // A null context yields the default options.
    EXPECT_EQ(TextureManager(nullptr).options(), TextureOptions{});
}

// ---- Frame choice ------------------------------------------------------------

TEST(TextureManagerFrames, FrameFollowsPlacementTimeRateAndAnimspeed) {
    TextureOptions options;
    LogCapture log;
    TempDir dir;
    GlRecorder rec;
    rec.setInteger(GL_MAX_TEXTURE_SIZE, 64);
    RenderContext rc(64, 64, 0);
    // Eight identical frames, so only the chosen index is under test.
    std::vector<Bytes> frames(8, encodeBmp(makePattern(2, 2, false)));
    dir.write("eight.fan", asString(encodeFan(frames, 1, 10)));
    TextureManager tm(&rc, {}, options);
    ASSERT_TRUE(tm.loadTexture(dir.file("eight.fan").c_str(), false, 0, 0, 1.0f));
    ASSERT_EQ(tm.count(), 8);
    // Traced as time × 10 / 25: 2.4 → 0.96 gives frame 0, 2.5 → 1, 19.9 → 7.96 gives 7, 20 → 8
    // wraps to 0, and 52.5 → 21 gives 21 mod 8 = 5. Going backwards, −0.1 → −0.04 and −2.5 → −1
    // both give 7, −2.6 → −1.04 gives 6, and −20 → −8 gives 0.
    struct Case {
        float time;
        int frame;
    };
    // trunc(time × 10 / 25) mod 8; negative times count backwards.
    for (const Case c : {Case{0.0f, 0}, Case{2.4f, 0}, Case{2.5f, 1}, Case{19.9f, 7}, Case{20.0f, 0},
                         Case{52.5f, 5}, Case{-0.1f, 7}, Case{-2.5f, 7}, Case{-2.6f, 6}, Case{-20.0f, 0},
                         Case{1e30f, tm.currentFrame()}}) {
        // For 1e30, only the range 0 to 7 is checked; the frame listed for it, read when the list
        // was built, is not compared.
        tm.placement().update({}, nullptr, c.time, false);
        const int frame = tm.currentFrame();
        EXPECT_GE(frame, 0) << c.time;
        EXPECT_LT(frame, 8) << c.time;
        if (c.time != 1e30f) {
            EXPECT_EQ(frame, c.frame) << c.time;
        }
    }
    TextureOptions still;
    // Speed 0 holds the animation at frame 0 whatever the time.
    still.animationSpeed = 0.0f;
    TextureManager frozen(&rc, {}, still);
    ASSERT_TRUE(frozen.loadTexture(dir.file("eight.fan").c_str(), false, 0, 0, 1.0f));
    frozen.placement().update({}, nullptr, 7.5f, false);
    EXPECT_EQ(frozen.currentFrame(), 0);
}

}  // namespace
