/*
 * Tests the BMP, TGA and JPEG picture readers, the size and memory limits they apply, loading by
 * file name, and the FAN animation container. Most tests build files in memory with the fixture
 * encoders, read them back through an in-memory VirtualFile, and compare pixels in both channel
 * orders: order 1 gives the encoder's layout and order 0 the same with red and blue swapped. A
 * refusal is checked by an empty picture plus a logged message id followed by " [pic]", caught by
 * a LogCapture created before the read. Malformed cases are copies of a good file with one header
 * field patched, so each case tests one check.
 */
#include "render/PictureReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/PictureFixtures.h"
#include "resources/VirtualFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using Reader = Picture (*)(VirtualFile&, int, int);

// Passing the picture's own side limit as the caller's limit leaves only the picture limit in
// force.
constexpr int kAnySide = Picture::kMaxSide;

// The memory file is named "pic", which is why every expected log message ends in " [pic]". order
// and maxSide go to the reader unchanged.
Picture readAs(Reader reader, const Bytes& bytes, int order = 1, int maxSide = kAnySide) {
    auto file = VirtualFile::openMemory("pic", bytes.data(), bytes.size());
    return reader(*file, order, maxSide);
}

// Pixel-by-pixel comparison, in the reader's order.
void expectPixels(const Picture& picture, const TestImage& expected, int order, const std::string& what) {
    // A failed ASSERT here returns from this helper only; the calling test carries on with its
    // next case.
    ASSERT_FALSE(picture.isEmpty()) << what;
    ASSERT_EQ(picture.width, expected.width) << what;
    ASSERT_EQ(picture.height, expected.height) << what;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            // For order zero each expected pixel goes through swapRedBlue, so one TestImage serves
            // both orders.
            const uint32_t want = order ? expected.at(x, y) : swapRedBlue(expected.at(x, y));
            ASSERT_EQ(picture.row(y)[x], want) << what << " at " << x << "," << y << " order " << order;
        }
    }
}

// Width 0 is checked as well as isEmpty, so a refused read leaves no dimensions behind. The id
// must be followed by " [pic]", tying the message to this file.
void expectRefused(const Picture& picture, const LogCapture& log, const char* id, const std::string& what) {
    EXPECT_TRUE(picture.isEmpty()) << what;
    EXPECT_EQ(picture.width, 0) << what;
    EXPECT_TRUE(log.contains(std::string(id) + " [pic]")) << what << "\n" << log.all();
}

struct RefusalCase {
    const char* what;
    Bytes bytes;
    const char* id;
};

void expectAllRefused(Reader reader, std::initializer_list<RefusalCase> cases) {
    // Each case gets its own LogCapture, constructed before its read, so a message from one case
    // cannot satisfy the check of the next.
    for (const RefusalCase& c : cases) {
        LogCapture log;
        expectRefused(readAs(reader, c.bytes), log, c.id, c.what);
    }
}

// Copies of b with a little-endian field or a byte replaced.
Bytes withLe32(Bytes b, size_t at, uint32_t v) {
    // Low byte first: v = 0x80000000 writes 00 00 00 80 at at..at+3, which must lie inside b. b is
    // taken by value, so many cases can be built from one good file.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// Only the low 16 bits of v are kept; for 'X' | 'Y' << 8 the byte 'X' comes first.
Bytes withLe16(Bytes b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
}

Bytes withByte(Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

// ---- BMP -------------------------------------------------------------------

TEST(BmpReader, EveryVariantGivesTheWrittenPixels) {
    struct Case {
        const char* what;
        BmpOptions options;
    };
    // The variants include 108- and 124-byte information headers with a gap before the pixels, and
    // image-size fields of 0 or too small, so pixels must be located from width, height and depth
    // rather than from that field.
    const Case cases[] = {
        {"24-bit", {}},
        {"24-bit top-down", {.topDown = true}},
        {"16-bit 5-5-5", {.bits = 16}},
        {"16-bit 5-6-5 bit fields", {.bits = 16, .bitFields = 565}},
        {"16-bit 5-5-5 bit fields", {.bits = 16, .bitFields = 555}},
        {"8-bit", {.bits = 8}},
        {"8-bit top-down with 200 used colours", {.bits = 8, .topDown = true, .usedColours = 200}},
        {"8-bit, used colours above 256", {.bits = 8, .usedColours = 300}},
        {"24-bit, 124-byte header and a gap", {.infoSize = 124, .gap = 10}},
        {"8-bit, 108-byte header and a gap", {.bits = 8, .infoSize = 108, .gap = 6}},
        {"16-bit 5-6-5, 124-byte header", {.bits = 16, .bitFields = 565, .infoSize = 124}},
        {"image size field 0", {.imageSizeField = 0}},
        {"image size field too small", {.imageSizeField = 4}},
        {"last row's padding missing", {.dropLastPadding = true}},
    };
    for (const Case& c : cases) {
        // Widths 1 to 5 cover every row padding.
        for (int w = 1; w <= 5; ++w) {
            // 24-bit rows are padded to a multiple of four bytes: widths 1 to 5 take 3, 6, 9, 12
            // and 15 bytes, that is 1, 2, 3, 0 and 1 bytes of padding.
            const TestImage image = makePattern(w, 3, false, 40);
            const Bytes bytes = encodeBmp(image, c.options);
            for (int order = 0; order <= 1; ++order) {
                LogCapture log;
                const Picture p = readAs(readBmp, bytes, order);
                expectPixels(p, image, order, std::string(c.what) + " width " + std::to_string(w));
                // No BMP variant here yields alpha, and a successful read logs "txt_LoadBMP
                // [pic]".
                EXPECT_EQ(p.hasAlpha, 0);
                EXPECT_TRUE(log.contains("txt_LoadBMP [pic]"));
            }
        }
    }
}

TEST(BmpReader, PaletteFourthByteKeptOnlyInOrderZero) {
    const TestImage image = makePattern(4, 2, false, 5);
    const Bytes bytes = encodeBmp(image, {.bits = 8, .paletteReserved = 0x5A});
    const Picture blueFirst = readAs(readBmp, bytes, 0);
    const Picture redFirst = readAs(readBmp, bytes, 1);
    ASSERT_FALSE(blueFirst.isEmpty());
    ASSERT_FALSE(redFirst.isEmpty());
    // In order 0 the palette's reserved byte 0x5A appears in the top byte of the pixel; in order 1
    // it is dropped and the pixel equals the written one exactly.
    EXPECT_EQ(blueFirst.row(1)[3], swapRedBlue(image.at(3, 1)) | 0x5A000000u);
    EXPECT_EQ(redFirst.row(1)[3], image.at(3, 1));
}

TEST(BmpReader, ThreePixelRowsAreTwelveBytes) {
    // A 24-bit row of 3 pixels takes 9 bytes and 3 of padding: the second row
    // must start at byte 12, not 9.
    const TestImage image = makePattern(3, 2, false);
    const Bytes bytes = encodeBmp(image);
    // 54 bytes of file and information headers, then 2 rows of 12 bytes: 54 + 24 = 78.
    ASSERT_EQ(bytes.size(), 54u + 24u);
    expectPixels(readAs(readBmp, bytes), image, 1, "3 wide");
}

TEST(BmpReader, IndexPastTheUsedColoursIsBlack) {
    TestImage image = makePattern(2, 1, false, 2);
    Bytes bytes = encodeBmp(image, {.bits = 8, .usedColours = 2});
    // A 2-wide 8-bit row is 2 index bytes plus 2 of padding, and it is the only row, so the last
    // four bytes are that row and size - 4 + 1 is the second pixel's index.
    bytes[bytes.size() - 4 + 1] = 250;  // second pixel's index, past the two entries
    const Picture p = readAs(readBmp, bytes);
    ASSERT_FALSE(p.isEmpty());
    EXPECT_EQ(p.row(0)[0], image.at(0, 0));
    // An index of 250 with only 2 used colours reads as 0 rather than failing the whole picture.
    EXPECT_EQ(p.row(0)[1], 0u);
}

TEST(BmpReader, MalformedHeadersAreRefused) {
    const TestImage image = makePattern(4, 4, false);
    const Bytes good = encodeBmp(image);
    const Bytes good8 = encodeBmp(image, {.bits = 8});
    // Offsets patched, as the labels name them: 0 the signature, 10 the pixel offset, 14 the
    // information header size, 18 width, 22 height, 28 bits per pixel, 30 compression, 54 the
    // first bit-field mask. "huge size, few bytes" declares 16384 × 16384 over 4 × 4 data and must
    // be refused rather than read short.
    expectAllRefused(readBmp, {
        {"empty", {}, "txt_WrongPictureFormat"},
        {"header cut short", Bytes(good.begin(), good.begin() + 30), "txt_WrongPictureFormat"},
        {"not BM", withLe16(good, 0, 'X' | 'Y' << 8), "txt_WrongPictureFormat"},
        {"32 bits", withLe16(good, 28, 32), "txt_WrongPictureDepth"},
        {"4 bits", withLe16(good, 28, 4), "txt_WrongPictureDepth"},
        {"run-length 8-bit", withLe32(good8, 30, 1), "txt_WrongPictureFormat"},
        {"bit fields on 24 bits", withLe32(good, 30, 3), "txt_WrongPictureFormat"},
        {"bit fields of another layout",
         [&] { Bytes b = encodeBmp(image, {.bits = 16, .bitFields = 565}); return withLe32(b, 54, 0xF000); }(),
         "txt_WrongPictureFormat"},
        {"12-byte information header", withLe32(good, 14, 12), "txt_WrongPictureFormat"},
        {"width 0", withLe32(good, 18, 0), "txt_WrongPictureFormat"},
        {"negative width", withLe32(good, 18, 0xFFFFFFFC), "txt_WrongPictureFormat"},
        {"height 0", withLe32(good, 22, 0), "txt_WrongPictureFormat"},
        {"width 16385", withLe32(good, 18, 16385), "txt_WrongPictureFormat"},
        {"height most negative", withLe32(good, 22, 0x80000000), "txt_WrongPictureFormat"},
        {"huge size, few bytes", withLe32(withLe32(good, 18, 16384), 22, 16384), "txt_WrongPictureFormat"},
        {"pixel rows cut short", Bytes(good.begin(), good.end() - 13), "txt_WrongPictureFormat"},
        {"pixel offset past the end", withLe32(good, 10, 0x7FFFFFF0), "txt_WrongPictureFormat"},
        {"information header past the end", withLe32(good8, 14, 0xFFFFFFF0), "txt_WrongPictureFormat"},
    });
}

// Seven filler bytes come before the BMP and the file is positioned at them, so offsets inside the
// BMP, such as the pixel offset behind the 3-byte gap, count from where the BMP begins.
TEST(BmpReader, StartsAtTheFilePosition) {
    const TestImage image = makePattern(3, 3, false);
    Bytes bytes(7, 0xAB);
    const Bytes bmp = encodeBmp(image, {.bits = 8, .gap = 3});
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    auto file = VirtualFile::openMemory("pic", bytes.data(), bytes.size());
    file->seek(7, 0);
    expectPixels(readBmp(*file, 1, kAnySide), image, 1, "offset 7");
}

// ---- TGA -------------------------------------------------------------------

TEST(TgaReader, EveryVariantGivesTheWrittenPixels) {
    struct Case {
        const char* what;
        TgaOptions options;
        int hasAlpha;
    };
    const Case cases[] = {
        {"true colour 24", {.imageType = 2, .depth = 24}, 0},
        {"true colour 32", {.imageType = 2, .depth = 32}, 1},
        {"true colour 16", {.imageType = 2, .depth = 16}, 0},
        {"run-length 24", {.imageType = 10, .depth = 24}, 0},
        {"run-length 32", {.imageType = 10, .depth = 32}, 1},
        {"run-length 16", {.imageType = 10, .depth = 16}, 0},
        {"mapped, 24-bit entries", {.imageType = 1, .depth = 8, .mapBits = 24}, 0},
        {"mapped, 32-bit entries", {.imageType = 1, .depth = 8, .mapBits = 32}, 1},
        {"mapped, 16-bit entries", {.imageType = 1, .depth = 8, .mapBits = 16}, 0},
        {"mapped, 15-bit entries", {.imageType = 1, .depth = 8, .mapBits = 15}, 0},
        {"mapped run-length, 32-bit entries", {.imageType = 9, .depth = 8, .mapBits = 32}, 1},
        {"mapped, first entry 17", {.imageType = 1, .depth = 8, .mapBits = 24, .mapFirst = 17}, 0},
        {"true colour carrying a map", {.imageType = 2, .depth = 24, .mapOnTrueColour = true}, 0},
        {"identification field", {.imageType = 10, .depth = 32, .idLength = 11}, 1},
    };
    for (const Case& c : cases) {
        // Bit 0 of origin chooses right-to-left and bit 1 top-to-bottom, giving all four TGA
        // origins; expectedTga gives the picture the reader should produce for each.
        for (int origin = 0; origin < 4; ++origin) {
            TgaOptions o = c.options;
            o.rightToLeft = origin & 1;
            o.topToBottom = origin & 2;
            // 5 × 3 with runs that cross row ends in the run-length variants.
            const TestImage image = makePattern(5, 3, true, 3);
            const Bytes bytes = encodeTga(image, o);
            const TestImage expected = expectedTga(image, o);
            for (int order = 0; order <= 1; ++order) {
                LogCapture log;
                const Picture p = readAs(readTga, bytes, order);
                expectPixels(p, expected, order, std::string(c.what) + " origin " + std::to_string(origin));
                // Alpha is reported only where pixels or map entries have 32 bits, as each case's
                // hasAlpha says.
                EXPECT_EQ(p.hasAlpha, c.hasAlpha) << c.what;
                EXPECT_TRUE(log.contains("txt_LoadTGA [pic]"));
            }
        }
    }
}

TEST(TgaReader, RunCrossingARowEndContinuesOnTheNextRow) {
    // 3 × 2, bottom-up, 24-bit run-length: a run of 4 red pixels, then a raw
    // packet of 2 pixels (green, blue).
    const Bytes bytes = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0,
                         0x83, 0, 0, 255, 0x01, 0, 255, 0, 255, 0, 0};
    // The header is 18 bytes: type 10, width 3, height 2, depth 24. 0x83 is a run packet of 4
    // copies of one blue-green-red pixel (red), 0x01 a raw packet of 2. The run fills the first
    // row read, which bottom-up is picture row 1, and its fourth pixel starts row 0, followed by
    // green and blue.
    const Picture p = readAs(readTga, bytes);
    ASSERT_FALSE(p.isEmpty());
    const uint32_t red = rgba(255, 0, 0, 0), green = rgba(0, 255, 0, 0), blue = rgba(0, 0, 255, 0);
    // Stored row 0 is the bottom row.
    EXPECT_EQ(p.row(1)[0], red);
    EXPECT_EQ(p.row(1)[2], red);
    EXPECT_EQ(p.row(0)[0], red);
    EXPECT_EQ(p.row(0)[1], green);
    EXPECT_EQ(p.row(0)[2], blue);
}

TEST(TgaReader, TopDownAndBottomUpGiveTheSamePicture) {
    const TestImage image = makePattern(6, 4, true);
    const Picture a = readAs(readTga, encodeTga(image, {.depth = 32, .topToBottom = true}));
    const Picture b = readAs(readTga, encodeTga(image, {.depth = 32, .topToBottom = false}));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    // 6 × 4 gives 24 pixels; both orientations must produce the same stored array, so the reader
    // normalises row order.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(a.pixels[i], b.pixels[i]);
}

TEST(TgaReader, IndexOutsideTheMapIsBlack) {
    const TestImage image = makePattern(2, 1, true, 2);
    Bytes bytes = encodeTga(image, {.imageType = 1, .depth = 8, .mapBits = 32, .mapFirst = 4});
    // The two 8-bit indices are the last two bytes. With the map starting at entry 4, index 3 lies
    // below it and 200 beyond it; both read as black.
    bytes[bytes.size() - 2] = 3;    // below the first entry
    bytes[bytes.size() - 1] = 200;  // past the last
    const Picture p = readAs(readTga, bytes);
    ASSERT_FALSE(p.isEmpty());
    EXPECT_EQ(p.row(0)[0], 0u);
    EXPECT_EQ(p.row(0)[1], 0u);
}

TEST(TgaReader, MalformedFilesAreRefused) {
    const TestImage image = makePattern(4, 4, true);
    const Bytes raw = encodeTga(image, {.depth = 32});
    const Bytes packed = encodeTga(image, {.imageType = 10, .depth = 32});
    const Bytes mapped = encodeTga(image, {.imageType = 1, .depth = 8, .mapBits = 24});
    // Bytes patched, as the labels name them: 0 the identification length, 1 the map flag, 2 the
    // image type, 7 the map entry size, 12-13 width, 14-15 height, 16 depth. Grey-scale types and
    // an unknown type are format errors, while a depth the type cannot use is a depth error. The
    // identification case claims 255 bytes of a file cut to 40.
    expectAllRefused(readTga, {
        {"empty", {}, "txt_WrongPictureFormat"},
        {"header cut short", Bytes(raw.begin(), raw.begin() + 17), "txt_WrongPictureFormat"},
        {"grey-scale", withByte(withByte(raw, 2, 3), 16, 8), "txt_WrongPictureFormat"},
        {"grey-scale run-length", withByte(withByte(raw, 2, 11), 16, 8), "txt_WrongPictureFormat"},
        {"no image data", withByte(raw, 2, 0), "txt_WrongPictureFormat"},
        {"unknown type", withByte(raw, 2, 33), "txt_WrongPictureFormat"},
        {"true colour of 8 bits", withByte(raw, 16, 8), "txt_WrongPictureDepth"},
        {"true colour of 15 bits", withByte(raw, 16, 15), "txt_WrongPictureDepth"},
        {"mapped with 16-bit indices", withByte(mapped, 16, 16), "txt_WrongPictureDepth"},
        {"mapped with 8-bit entries", withByte(mapped, 7, 8), "txt_WrongPictureDepth"},
        {"mapped without a map", withByte(mapped, 1, 0), "txt_WrongPictureFormat"},
        {"width 0", withByte(withByte(raw, 12, 0), 13, 0), "txt_WrongPictureFormat"},
        {"height 0", withByte(withByte(raw, 14, 0), 15, 0), "txt_WrongPictureFormat"},
        {"raw data cut short", Bytes(raw.begin(), raw.end() - 1), "txt_WrongPictureFormat"},
        {"packets cut short", Bytes(packed.begin(), packed.end() - 1), "txt_WrongPictureFormat"},
        {"map cut short", Bytes(mapped.begin(), mapped.begin() + 25), "txt_WrongPictureFormat"},
        {"identification past the end", withByte(Bytes(raw.begin(), raw.begin() + 40), 0, 255),
         "txt_WrongPictureFormat"},
        {"huge size", withLe16(withLe16(raw, 12, 0xFFFF), 14, 0xFFFF), "txt_WrongPictureFormat"},
    });
}

// ---- JPEG ------------------------------------------------------------------

// Lossy: within a tolerance per channel.
void expectClose(const Picture& p, const TestImage& expected, int order, int tolerance, const std::string& what) {
    ASSERT_FALSE(p.isEmpty()) << what;
    ASSERT_EQ(p.width, expected.width);
    ASSERT_EQ(p.height, expected.height);
    // worst is the largest difference in any byte, alpha included, over the whole picture, so one
    // bad pixel fails the check.
    int worst = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The read pixel is swapped back for order 0, rather than the expected one being
            // swapped.
            const uint32_t got = order ? p.row(y)[x] : swapRedBlue(p.row(y)[x]);
            const uint32_t want = expected.at(x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                worst = std::max(worst, std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)));
            }
        }
    }
    EXPECT_LE(worst, tolerance) << what;
}

TEST(JpegReader, ColourGreyAndProgressiveDecode) {
    const TestImage image = makeGradient(24, 16);
    TestImage grey = image;
    // The grey reference repeats the low byte of each pixel in all three colours with alpha 0;
    // tolerance is 4 for colour and 2 for grey.
    for (uint32_t& px : grey.pixels) px = rgba(px & 255, px & 255, px & 255, 0);
    for (int order = 0; order <= 1; ++order) {
        for (bool progressive : {false, true}) {
            LogCapture log;
            const Picture colour = readAs(readJpeg, encodeJpeg(image, 3, progressive), order);
            expectClose(colour, image, order, 4, progressive ? "progressive colour" : "colour");
            EXPECT_EQ(colour.hasAlpha, 0);
            const Picture g = readAs(readJpeg, encodeJpeg(image, 1, progressive), order);
            expectClose(g, grey, order, 2, "grey");
            EXPECT_TRUE(log.contains("txt_LoadJPG [pic]"));
            // A successful decode must log the JPEG load and no format error, whether baseline or
            // progressive.
            EXPECT_FALSE(log.contains("txt_WrongPictureFormat"));
        }
    }
}

// Exactly the library's plain decode: odd and even widths (rows of the
// picture on and off 16-byte boundaries), subsampled and full chroma, grey,
// progressive, and pictures large enough to be written past the cache.
TEST(JpegReader, PixelsAreTheLibrarysPlainDecodeWithAlphaZero) {
    struct Case {
        int width, height, channels;
        bool progressive;
        int quality;
    };
    // Each row holds width × 4 bytes: 13 gives 52 and 517 gives 2068, off 16-byte boundaries,
    // while 1024 gives 4096. The reader must match the plain decode exactly, not within a
    // tolerance.
    for (const Case& c : {Case{13, 7, 3, false, 90}, Case{517, 9, 3, true, 75}, Case{1023, 300, 3, false, 90},
                          Case{1024, 257, 3, false, 100}, Case{601, 500, 1, true, 90}}) {
        const Bytes bytes = encodeJpeg(makeGradient(c.width, c.height), c.channels, c.progressive, false, c.quality);
        const TestImage expected = decodeJpegPlain(bytes);
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        for (int order = 0; order <= 1; ++order) expectPixels(readAs(readJpeg, bytes, order), expected, order, what);
    }
}

TEST(JpegReader, FourChannelsAreAlphaRedGreenBlue) {
    TestImage image = makeGradient(16, 16);
    // Pixel i gets alpha 100 + i % 50 in its top byte; a 4-channel file must carry that back as
    // the first channel and set hasAlpha.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] |= static_cast<uint32_t>(100 + i % 50) << 24;
    const Picture p = readAs(readJpeg, encodeJpeg(image, 4));
    expectClose(p, image, 1, 4, "alpha, red, green, blue");
    EXPECT_EQ(p.hasAlpha, 1);
}

TEST(JpegReader, AdobeCmykBecomesRgbWithoutAlpha) {
    // Stored (inverted) C, M, Y, K = 255, 128, 64, 200 → red 200, green 100, blue 50.
    TestImage image{8, 8, std::vector<uint32_t>(64, rgba(128, 64, 200, 255))};
    // The fourth encodeJpeg argument asks for the Adobe CMYK variant; the result must have alpha 0
    // in every pixel and hasAlpha 0.
    const Picture p = readAs(readJpeg, encodeJpeg(image, 4, false, true));
    TestImage expected{8, 8, std::vector<uint32_t>(64, rgba(200, 100, 50, 0))};
    expectClose(p, expected, 1, 3, "CMYK");
    EXPECT_EQ(p.hasAlpha, 0);
}

TEST(JpegReader, DamagedAndUnusualFilesAreRefused) {
    const TestImage image = makeGradient(32, 32);
    const Bytes good = encodeJpeg(image, 3, false, false, 80);
    const Bytes goodProgressive = encodeJpeg(image, 3, true, false, 80);
    Bytes badHuffman = good;
    // Scribble over the quantisation and Huffman tables.
    for (size_t i = 20; i < 200 && i < badHuffman.size(); ++i) badHuffman[i] = static_cast<uint8_t>(i * 37);
    const char* format = "txt_WrongPictureFormat";
    expectAllRefused(readJpeg, {
        {"empty", {}, format},
        {"not a JPEG", Bytes(100, 0x42), format},
        {"header only", Bytes(good.begin(), good.begin() + 120), format},
        {"scan cut in half", Bytes(good.begin(), good.begin() + good.size() / 2), format},
        {"progressive scans cut short",
         Bytes(goodProgressive.begin(), goodProgressive.begin() + goodProgressive.size() / 2), format},
        {"tables scribbled over", badHuffman, format},
        {"two channels", encodeJpeg(makeGradient(8, 8), 2), format},
    });
}

TEST(JpegReader, MissingEndMarkerStillLoads) {
    const TestImage image = makeGradient(16, 8);
    Bytes bytes = encodeJpeg(image, 3);
    // The decode still matches within tolerance 4; only the two marker bytes are missing.
    bytes.resize(bytes.size() - 2);  // drop the end-of-image marker
    LogCapture log;
    expectClose(readAs(readJpeg, bytes), image, 1, 4, "without end marker");
}

// ---- Size and memory limits ------------------------------------------------

// A copy of a JPEG whose frame header declares width × height.
Bytes withJpegSize(Bytes b, int width, int height) {
    // Finds the first baseline (0xC0) or progressive (0xC2) frame marker. After it come two length
    // bytes and one precision byte, then height and width, each big-endian, at i+5..i+8; the i + 9
    // < size bound keeps i+8 in range.
    for (size_t i = 0; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = static_cast<uint8_t>(height >> 8);
            b[i + 6] = static_cast<uint8_t>(height);
            b[i + 7] = static_cast<uint8_t>(width >> 8);
            b[i + 8] = static_cast<uint8_t>(width);
            return b;
        }
    }
    ADD_FAILURE() << "no frame header";
    return b;
}

TEST(PictureLimits, PixelLimitIsTwoToTheTwentySix) {
    struct Case {
        int64_t width, height;
        bool acceptable;
    };
    // 2^26 pixels is 16384 × 4096 or 8192 × 8192. 16384 × 4097 and 8193 × 8192 are just over it,
    // 16385 on either side fails alone, and 16384 × 16384 (2^28) fails on the pixel count.
    const Case cases[] = {
        {1, 1, true},          {16384, 4096, true},  {4096, 16384, true}, {8192, 8192, true},
        {16384, 4097, false},  {8193, 8192, false},  {16385, 1, false},   {1, 16385, false},
        {0, 5, false},         {5, 0, false},        {-4, 4, false},      {16384, 16384, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Picture::isAcceptableSize(c.width, c.height), c.acceptable) << c.width << " x " << c.height;
    }
    // isReadableSize adds the caller's side limit, but a larger limit such as 2^20 cannot admit a
    // size the picture limit refuses.
    EXPECT_TRUE(isReadableSize(4096, 4096, 4096));
    EXPECT_FALSE(isReadableSize(4097, 1, 4096));
    EXPECT_FALSE(isReadableSize(1, 4097, 4096));
    EXPECT_FALSE(isReadableSize(16384, 16384, 1 << 20)) << "the caller cannot raise the picture limit";
}

TEST(PictureLimits, SidesAboveTheCallersLimitAreRefusedFromTheHeader) {
    struct Case {
        const char* what;
        Reader reader;
        Bytes wide;  // 40 × 8
        Bytes tall;  // 8 × 40
    };
    const TestImage wide = makePattern(40, 8, true);
    const TestImage tall = makePattern(8, 40, true);
    const Case cases[] = {
        {"BMP", readBmp, encodeBmp(wide), encodeBmp(tall)},
        {"TGA", readTga, encodeTga(wide, {.depth = 32}), encodeTga(tall, {.depth = 32})},
        {"TGA run-length", readTga, encodeTga(wide, {.imageType = 10}), encodeTga(tall, {.imageType = 10})},
        {"JPEG", readJpeg, encodeJpeg(wide, 3), encodeJpeg(tall, 3)},
        {"progressive JPEG", readJpeg, encodeJpeg(wide, 3, true), encodeJpeg(tall, 3, true)},
    };
    for (const Case& c : cases) {
        for (const Bytes* bytes : {&c.wide, &c.tall}) {
            const std::string what = std::string(c.what) + (bytes == &c.wide ? " wide" : " tall");
            // A limit equal to the longer side, 40, is accepted; 39 refuses the file from its
            // header, and the log names the declared size and the allowed range.
            EXPECT_FALSE(readAs(c.reader, *bytes, 1, 40).isEmpty()) << what << " at the limit";
            LogCapture log;
            expectRefused(readAs(c.reader, *bytes, 1, 39), log, "txt_WrongPictureFormat", what);
            EXPECT_TRUE(log.contains(bytes == &c.wide ? "size 40 x 8" : "size 8 x 40")) << what << "\n" << log.all();
            EXPECT_TRUE(log.contains("sides of 1 to 39")) << what;
        }
    }
}

TEST(PictureLimits, HugeDeclaredSizesAreRefusedBeforeTheDataIsRead) {
    // Headers that declare more than the caller or the picture limit takes,
    // followed by almost no data: the refusal names the size, not the data.
    const Bytes tga = encodeTga(makePattern(2, 2, true), {.depth = 32});
    const Bytes bmp = encodeBmp(makePattern(2, 2, false));
    const Bytes jpeg = encodeJpeg(makeGradient(16, 16), 3, true);
    struct Case {
        const char* what;
        Reader reader;
        Bytes bytes;
        int maxSide;
        const char* size;
    };
    // The top-down BMP declares height -5000 and is reported as "2 x 5000", so the sign is dropped
    // before the size is checked and logged.
    const Case cases[] = {
        {"TGA above the texture limit", readTga, withLe16(withLe16(tga, 12, 4097), 14, 2), 4096, "size 4097 x 2"},
        {"TGA above the pixel limit", readTga, withLe16(withLe16(tga, 12, 16384), 14, 16384), kAnySide,
         "size 16384 x 16384"},
        {"BMP above the pixel limit", readBmp, withLe32(withLe32(bmp, 18, 9000), 22, 9000), kAnySide,
         "size 9000 x 9000"},
        {"top-down BMP above the texture limit", readBmp, withLe32(withLe32(bmp, 18, 2), 22, uint32_t(-5000)), 4096,
         "size 2 x 5000"},
        {"JPEG above the texture limit", readJpeg, withJpegSize(jpeg, 4096, 4100), 4096, "size 4096 x 4100"},
        {"JPEG above the pixel limit", readJpeg, withJpegSize(jpeg, 12000, 12000), kAnySide, "size 12000 x 12000"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Each header is followed by only a few pixels, so the message must name the declared
        // size, showing the check runs before pixel data is read.
        expectRefused(readAs(c.reader, c.bytes, 1, c.maxSide), log, "txt_WrongPictureFormat", c.what);
        EXPECT_TRUE(log.contains(c.size)) << c.what << "\n" << log.all();
    }
}

TEST(JpegReader, EndOfBandRunFileIsRefusedBeforeAnythingIsDecoded) {
    // A progressive file of 16384 × 16384 grey pixels whose one scan covers
    // every block with a few end-of-band runs. Decoding it would allocate
    // the coefficients and the picture (gigabytes) and run through every
    // block; its size alone refuses it, whatever the caller's limit.
    const Bytes hostile = encodeEndOfBandRunJpeg(16384, 16384);
    // The encoder's output size is pinned so that a change to the fixture shows up here.
    EXPECT_EQ(hostile.size(), 473u);
    // The file is refused at either caller limit because its declared size exceeds the picture
    // limit.
    for (int maxSide : {4096, kAnySide}) {
        LogCapture log;
        expectRefused(readAs(readJpeg, hostile, 1, maxSide), log, "txt_WrongPictureFormat", "16384 x 16384");
        EXPECT_TRUE(log.contains("JPEG pic: size 16384 x 16384")) << log.all();
    }
    // At a size the limits take, its AC-only scan without a DC scan before it
    // is damage, not a grey picture.
    const Bytes small = encodeEndOfBandRunJpeg(2048, 2048);
    LogCapture log;
    // 2048 × 2048 passes the size checks, so this refusal comes from the decoder's own message
    // about the scan order.
    expectRefused(readAs(readJpeg, small), log, "txt_WrongPictureFormat", "2048 x 2048");
    EXPECT_TRUE(log.contains("Inconsistent progression sequence")) << log.all();
}

TEST(JpegReader, MultiScanFilesBeyondTheDecoderMemoryAreRefused) {
    // Four progressive channels without subsampling keep 8 bytes of
    // coefficients per pixel: 16384 × 4096 pixels (inside the picture limit)
    // need 512 MiB, more than the decoder may use.
    const Bytes fourChannels = encodeJpeg(makeGradient(16, 16), 4, true);
    LogCapture log;
    // 4 channels × 2 bytes per coefficient give 8 bytes per pixel; 16384 × 4096 = 2^26 pixels × 8
    // = 2^29 bytes = 512 MiB, above the 384 MiB allowed.
    expectRefused(readAs(readJpeg, withJpegSize(fourChannels, 16384, 4096)), log, "txt_WrongPictureFormat", "large");
    EXPECT_TRUE(log.contains("the decoder would need 512 MiB, more than its 384 MiB")) << log.all();
}

// ---- Loading by name -------------------------------------------------------

TEST(LoadPicture, TypeComesFromTheNameAndJfifBytes) {
    const TestImage image = makePattern(4, 4, true);
    const TestImage gradient = makeGradient(16, 16);
    TempDir dir;
    const std::string bmp = dir.file("load.BMP");
    const std::string tga = dir.file("load.tga");
    const std::string jpegAsBmp = dir.file("jpeg.bmp");
    const std::string longJpeg = dir.file("photo.JPEG");
    const std::string unknown = dir.file("load.png");
    dir.write("load.BMP", asString(encodeBmp(image)));
    dir.write("load.tga", asString(encodeTga(image, {.depth = 32})));
    dir.write("jpeg.bmp", asString(encodeJpeg(gradient, 3)));
    dir.write("photo.JPEG", asString(encodeJpeg(gradient, 3)));
    dir.write("load.png", asString(encodeBmp(image)));

    TestImage opaque = image;
    // BMP carries no alpha, so the expected pixels have their top byte cleared; the 32-bit TGA
    // keeps it.
    for (uint32_t& p : opaque.pixels) p &= 0x00FFFFFF;
    // Extensions match regardless of case, and JPEG bytes under a .bmp name still decode as JPEG.
    expectPixels(loadPicture(bmp.c_str(), 1, kAnySide), opaque, 1, "upper-case .BMP");
    expectPixels(loadPicture(tga.c_str(), 0, kAnySide), image, 0, ".tga");
    expectClose(loadPicture(jpegAsBmp.c_str(), 1, kAnySide), gradient, 1, 4, "JPEG under a .bmp name");
    expectClose(loadPicture(longJpeg.c_str(), 1, kAnySide), gradient, 1, 4, ".JPEG");
    // A 3-pixel side limit refuses the 4 × 4 picture when it is loaded by name too.
    EXPECT_TRUE(loadPicture(bmp.c_str(), 1, 3).isEmpty()) << "the caller's limit holds for loads by name";
    LogCapture log;
    EXPECT_TRUE(loadPicture(unknown.c_str(), 1, kAnySide).isEmpty());
    // An unrecognised extension gives an empty picture and no log line at all, while a missing
    // file logs txt_FilenotFound.
    EXPECT_EQ(log.lines().size(), 0u) << "an unknown type fails without a message";
    EXPECT_TRUE(loadPicture(dir.file("missing.bmp").c_str(), 1, kAnySide).isEmpty());
    EXPECT_TRUE(log.contains("txt_FilenotFound"));
}

// ---- FAN -------------------------------------------------------------------

TEST(FanReader, FramesComeFromTheirTableEntries) {
    std::vector<TestImage> images;
    std::vector<Bytes> frames;
    for (int i = 0; i < 3; ++i) {
        images.push_back(makePattern(4 + i, 3, true, 5 + i));
        frames.push_back(encodeTga(images.back(), {.imageType = 10, .depth = 32}));
    }
    // Other data before the marker, including a false start "FAN".
    const Bytes prefix = {'x', 'F', 'A', 'N', 'x', 'y', 'F'};
    TempDir dir;
    const std::string name = dir.file("anim.fan");
    // Across these tests, encodeFan's second argument follows the frame format: 1 for BMP, 2 for
    // TGA, 3 for JPEG; 12 here is the frame rate read back below.
    dir.write("anim.fan", asString(encodeFan(frames, 2, 12, prefix)));

    EXPECT_TRUE(isAnimation(name.c_str()));
    EXPECT_FALSE(isAnimation("a.fan.bmp"));
    const AnimationInfo info = readAnimationInfo(name.c_str());
    EXPECT_EQ(info.frameCount, 3);
    EXPECT_EQ(info.frameRate, 12);
    // Frames are read in reverse, so each load must find its frame through the table rather than
    // from where the last read ended. loadAnimationFrame takes the order before the frame index.
    for (int i = 2; i >= 0; --i) expectPixels(loadAnimationFrame(name.c_str(), 1, i, kAnySide), images[i], 1, "frame");

    // The same from a streamed file.
    auto stream = VirtualFile::openDisk(name.c_str(), false);
    ASSERT_TRUE(stream->isStream());
    AnimationInfo streamed;
    ASSERT_TRUE(readAnimationHeader(*stream, streamed));
    // readAnimationFrame takes the frame index before the order, the reverse of
    // loadAnimationFrame: this reads frame 1 in order 0.
    expectPixels(readAnimationFrame(*stream, streamed, 1, 0, kAnySide), images[1], 0, "streamed frame 1");
}

TEST(FanReader, JpegAndBmpFrames) {
    const TestImage gradient = makeGradient(16, 16);
    const TestImage pattern = makePattern(5, 5, false);
    const Bytes jpegFan = encodeFan({encodeJpeg(gradient, 3), encodeJpeg(gradient, 1)}, 3, 5);
    // JPEG frames 0 and 1 are colour and grey; BMP frames 0 and 1 are 8-bit and 16-bit.
    const Bytes bmpFan = encodeFan({encodeBmp(pattern, {.bits = 8}), encodeBmp(pattern, {.bits = 16})}, 1, 5);
    auto jpegFile = VirtualFile::openMemory("pic", jpegFan.data(), jpegFan.size());
    auto bmpFile = VirtualFile::openMemory("pic", bmpFan.data(), bmpFan.size());
    AnimationInfo jpegInfo, bmpInfo;
    ASSERT_TRUE(readAnimationHeader(*jpegFile, jpegInfo));
    ASSERT_TRUE(readAnimationHeader(*bmpFile, bmpInfo));
    expectClose(readAnimationFrame(*jpegFile, jpegInfo, 0, 1, kAnySide), gradient, 1, 4, "JPEG frame 0");
    expectPixels(readAnimationFrame(*bmpFile, bmpInfo, 1, 1, kAnySide), pattern, 1, "BMP frame 1");
}

TEST(FanReader, DamagedContainersAndFramesAreRefused) {
    const Bytes frame = encodeBmp(makePattern(2, 2, false));
    const Bytes good = encodeFan({frame, frame}, 1, 10);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Offsets patched: 4 the frame count, 12 the image type, 16 and 20 the first two table
    // entries. Dropping the first byte breaks the marker. 1000 frames fit under the 1025 limit but
    // their table runs past the end.
    const Case headerCases[] = {
        {"no marker", Bytes(good.begin() + 1, good.end())},
        {"header cut short", Bytes(good.begin(), good.begin() + 12)},
        {"no frames", withLe32(good, 4, 0)},
        {"negative count", withLe32(good, 4, 0xFFFFFFFF)},
        {"more than 1024 frames", withLe32(good, 4, 1025)},
        {"table past the end", withLe32(good, 4, 1000)},
        {"image type 0", withLe32(good, 12, 0)},
        {"image type 4", withLe32(good, 12, 4)},
    };
    for (const Case& c : headerCases) {
        LogCapture log;
        auto file = VirtualFile::openMemory("pic", c.bytes.data(), c.bytes.size());
        AnimationInfo info;
        // A failed header leaves frameCount at 0, so a caller cannot go on to read frames from it.
        EXPECT_FALSE(readAnimationHeader(*file, info)) << c.what;
        EXPECT_EQ(info.frameCount, 0) << c.what;
        EXPECT_TRUE(log.contains("txt_WrongPictureFormat [pic]")) << c.what;
    }
    struct FrameCase {
        const char* what;
        Bytes bytes;
        int frame;
    };
    // The frame index must lie in 0 to count - 1. Offset 0 points at the container's own header,
    // which is not a picture.
    const FrameCase frameCases[] = {
        {"frame = count", good, 2},
        {"negative frame", good, -1},
        {"offset past the end", withLe32(good, 16, 0x7FFFFFFF), 0},
        {"negative offset", withLe32(good, 20, 0xFFFFFFF0), 1},
        {"offset at a non-image", withLe32(good, 16, 0), 0},
    };
    for (const FrameCase& c : frameCases) {
        LogCapture log;
        auto file = VirtualFile::openMemory("pic", c.bytes.data(), c.bytes.size());
        AnimationInfo info;
        ASSERT_TRUE(readAnimationHeader(*file, info)) << c.what;
        expectRefused(readAnimationFrame(*file, info, c.frame, 1, kAnySide), log, "txt_WrongPictureFormat", c.what);
    }
    LogCapture log;
    TempDir dir;
    // For a missing file both frameCount and frameRate come back 0.
    const AnimationInfo missing = readAnimationInfo(dir.file("missing.fan").c_str());
    EXPECT_EQ(missing.frameCount, 0);
    EXPECT_EQ(missing.frameRate, 0);
}

}  // namespace
