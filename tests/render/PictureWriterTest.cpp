/*
 * Checks writeBmp's 24-bit BMP output byte by byte at fixed header offsets. Each file is then
 * decoded from memory with readBmp through VirtualFile and compared with the source pattern, and
 * failing calls are checked through the lines they leave in the captured log.
 */
#include "render/PictureWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/PictureFixtures.h"
#include "render/PictureReader.h"
#include "resources/VirtualFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

uint32_t le32(const Bytes& b, size_t at) {
    // Little-endian read of four bytes. The top byte is widened to uint32_t first, because
    // shifting a promoted int holding 0x80 or more left by 24 would go past the int range.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(WriteBmp, FiveWideRowsAreSixteenBytesAndReadBack) {
    const TestImage image = makePattern(5, 3, true);
    TempDir dir;
    for (int order = 0; order <= 1; ++order) {
        std::vector<uint32_t> words = image.pixels;
        // Order 0 gets the pattern with red and blue swapped and order 1 gets it as is. Both must
        // write the same pixel bytes, since each is read back against the unswapped pattern.
        if (order == 0) {
            for (uint32_t& w : words) w = swapRedBlue(w);
        }
        const std::string name = dir.file("write" + std::to_string(order) + ".bmp");
        LogCapture log;
        ASSERT_TRUE(writeBmp(name.c_str(), words.data(), 5, 3, order));
        EXPECT_TRUE(log.contains("txt_SaveBMP,filename [" + name + "]"));
        const Bytes bytes = asBytes(dir.read("write" + std::to_string(order) + ".bmp"));
        ASSERT_EQ(bytes.size(), 54u + 16u * 3u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(le32(bytes, 2), bytes.size());
        EXPECT_EQ(le32(bytes, 10), 54u);
        EXPECT_EQ(le32(bytes, 14), 40u);
        EXPECT_EQ(le32(bytes, 18), 5u);
        EXPECT_EQ(le32(bytes, 22), 3u);
        EXPECT_EQ(bytes[28], 24);
        EXPECT_EQ(le32(bytes, 30), 0u);
        // Pixel data size: each 5-pixel row is 15 bytes padded to 16, so 16 × 3 = 48, and with the
        // 54-byte header the file is 102 bytes.
        EXPECT_EQ(le32(bytes, 34), 48u);
        // The first file row is the bottom row: blue, green, red, then a zero pad.
        const uint32_t bottomLeft = image.at(0, 2);
        EXPECT_EQ(bytes[54], (bottomLeft >> 16) & 255);
        EXPECT_EQ(bytes[56], bottomLeft & 255);
        EXPECT_EQ(bytes[54 + 15], 0);

        auto file = VirtualFile::openMemory("back", bytes.data(), bytes.size());
        const Picture back = readBmp(*file, 1, Picture::kMaxSide);
        ASSERT_FALSE(back.isEmpty());
        // Only the low three bytes are compared, because a 24-bit file holds three bytes per
        // pixel.
        for (int i = 0; i < 15; ++i) EXPECT_EQ(back.pixels[i], image.pixels[i] & 0x00FFFFFF) << i;
    }
}

TEST(WriteBmp, BottomUpInputWritesTheSameFile) {
    const TestImage image = makePattern(7, 4, false);
    std::vector<uint32_t> flipped;
    for (int y = 3; y >= 0; --y) {
        for (int x = 0; x < 7; ++x) flipped.push_back(image.at(x, y));
    }
    TempDir dir;
    const std::string a = dir.file("topdown.bmp");
    const std::string b = dir.file("bottomup.bmp");
    ASSERT_TRUE(writeBmp(a.c_str(), image.pixels.data(), 7, 4, 1));
    // The final true marks the rows as given bottom row first. With the rows reversed to match,
    // the bytes must equal the top-down file's.
    ASSERT_TRUE(writeBmp(b.c_str(), flipped.data(), 7, 4, 1, true));
    EXPECT_EQ(dir.read("topdown.bmp"), dir.read("bottomup.bmp"));
}

TEST(WriteBmp, WideRowsAndFailures) {
    // Wider than the writer's conversion buffer.
    const TestImage wide = makePattern(2500, 2, false);
    TempDir dir;
    const std::string name = dir.file("wide.bmp");
    ASSERT_TRUE(writeBmp(name.c_str(), wide.pixels.data(), 2500, 2, 1));
    const Bytes bytes = asBytes(dir.read("wide.bmp"));
    auto file = VirtualFile::openMemory("wide", bytes.data(), bytes.size());
    const Picture back = readBmp(*file, 1, Picture::kMaxSide);
    ASSERT_FALSE(back.isEmpty());
    // Unmasked comparison over both 2500-pixel rows, so every pixel past the writer's buffer width
    // must come back as well.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(back.pixels[i], wide.pixels[i]) << i;

    LogCapture log;
    const uint32_t one = 0;
    EXPECT_FALSE(writeBmp(dir.file("no/such/dir.bmp").c_str(), &one, 1, 1, 1));
    EXPECT_FALSE(writeBmp(dir.file("zero.bmp").c_str(), &one, 0, 1, 1));
    EXPECT_FALSE(writeBmp(dir.file("null.bmp").c_str(), nullptr, 1, 1, 1));
    // A missing directory, a zero width and null pixels each make writeBmp fail, and each logs one
    // line containing "Cannot".
    EXPECT_EQ(log.count("Cannot"), 3) << log.all();
}

}  // namespace
