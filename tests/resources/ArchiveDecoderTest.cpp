#include "resources/ArchiveDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ArchiveBytes.h"

namespace {

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Decodes one stage; "!" followed by the failure when it fails.
std::string stage(int code, const std::string& in, size_t capacity = 1 << 20) {
    ArchiveDecoder decoder;
    std::vector<uint8_t> out;
    if (!decoder.decodeStage(code, bytesOf(in), in.size(), capacity, &out)) return std::string("!") + decoder.failure();
    return std::string(out.begin(), out.end());
}

std::string entry(const std::string& stored) {
    ArchiveDecoder decoder;
    if (!decoder.decodeEntry(bytesOf(stored), stored.size())) return std::string("!") + decoder.failure();
    return std::string(decoder.output().begin(), decoder.output().end());
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Two-symbol Huffman block: A (leaf 0) is code 0 and B (leaf 1) code 1, both
// weight 1 (narrow); then the output length and the bit bytes.
std::string abBlock(int count, const std::string& bits) {
    return bytes({0, 0, 2, 0, 'A', 1, 'B', 1, count & 0xFF, (count >> 8) & 0xFF, (count >> 16) & 0xFF,
                  (count >> 24) & 0xFF}) +
           bits;
}

const std::string kEnd = bytes({0, 0, 0, 0});

}  // namespace

TEST(ArchiveDecoder, ChecksumWeighsEachByteByItsPositionModulo251) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7 + 3));
    uint32_t expected = 0;
    for (size_t i = 0; i < data.size(); ++i) expected += (static_cast<uint8_t>(data[i]) + 37u) * (i % 251);
    EXPECT_EQ(ArchiveDecoder::checksumOf(bytesOf(data), data.size()), expected);
    // Both vector paths, every length around whole runs (with and without
    // the bytes after a run that its last vector step reads), all 255s too.
    for (const char fill : {'\0', '\xFF'}) {
        std::string all = data;
        if (fill) all.assign(data.size(), fill);
        for (size_t size = 0; size <= all.size(); size += size % 251 < 5 || size % 251 > 245 ? 1 : 7) {
            uint32_t sum = 0;
            for (size_t i = 0; i < size; ++i) sum += (static_cast<uint8_t>(all[i]) + 37u) * (i % 251);
            ASSERT_EQ(ArchiveDecoder::checksumOf(bytesOf(all), size), sum) << size;
            ASSERT_EQ(ArchiveDecoder::checksumOfPortable(bytesOf(all), size), sum) << size;
        }
    }
    EXPECT_EQ(ArchiveDecoder::checksumOf(bytesOf(bytes({0, 1})), 2), 38u);
    EXPECT_EQ(ArchiveDecoder::checksumOf(nullptr, 0), 0u);
}

TEST(ArchiveDecoder, StagesDecodeTheFormatsExamples) {
    EXPECT_EQ(stage(ArchiveDecoder::kRunLength, bytes({0x83, 0x41, 0x01, 0x42, 0x43})), "AAAABC");
    EXPECT_EQ(stage(ArchiveDecoder::kBlockRepeat, bytes({0x01, 0x02, 0x58, 0x59})), "XYXYXY");
    EXPECT_EQ(stage(ArchiveDecoder::kBlockRepeat, bytes({0x00, 0xFF, 'z'})), std::string(256, 'z'));
    EXPECT_EQ(stage(ArchiveDecoder::kRunLength, ""), "");
    EXPECT_EQ(stage(ArchiveDecoder::kBlockRepeat, ""), "");
    // A (weight 3) and B (weight 1): A has the smaller order key, so A is bit 0.
    const std::string block = bytes({0, 0, 2, 0, 'A', 3, 'B', 1, 4, 0, 0, 0, 0b01000000}) + kEnd;
    EXPECT_EQ(stage(ArchiveDecoder::kHuffman, block), "ABAA");
}

TEST(ArchiveDecoder, HuffmanBlocksEndAtTheByteTheirLastSymbolWasEmittedIn) {
    // 8 symbols fill a byte exactly: the symbol is emitted by the next byte's
    // first bit, and that byte begins the next block.
    EXPECT_EQ(stage(ArchiveDecoder::kHuffman, abBlock(8, "\x55") + kEnd), "ABABABAB");
    EXPECT_EQ(stage(ArchiveDecoder::kHuffman, abBlock(8, "\x55") + abBlock(2, "\x40") + kEnd), "ABABABABAB");
    // 7 symbols end inside the byte: its last bit is ignored.
    EXPECT_EQ(stage(ArchiveDecoder::kHuffman, abBlock(7, "\x55") + kEnd), "ABABABA");
    // Without a following byte the eighth symbol is never emitted.
    EXPECT_EQ(stage(ArchiveDecoder::kHuffman, abBlock(8, "\x55")), "!Huffman bits end before the block length");
    EXPECT_EQ(stage(ArchiveDecoder::kHuffman, abBlock(0, "") + kEnd), "");
}

TEST(ArchiveDecoder, MalformedStagesFailWithoutReadingOrWritingOutOfBounds) {
    struct Case {
        const char* what;
        int code;
        std::string in;
        size_t capacity;
        const char* failure;
    } cases[] = {
        {"control byte at the end", 1, bytes({0x01, 'a', 'b', 0x85}), 64, "ends inside a run"},
        {"literal past the end", 1, bytes({0x05, 'a'}), 64, "ends inside a run"},
        {"run past the buffer", 1, bytes({0xFF, 'a'}), 127, "larger than the buffer size"},
        {"lone length byte", 2, bytes({0x00, 0x00, 'a', 0x03}), 64, "inside a block header"},
        {"block past the end", 2, bytes({0x03, 0x00, 'a'}), 64, "ends inside a block"},
        {"65536 bytes into less", 2, bytes({0xFF, 0xFF}) + std::string(256, 'q'), 65535, "larger than the buffer"},
        {"no end marker", 3, abBlock(1, std::string(1, '\0')), 64, "without its end marker"},
        {"one symbol", 3, bytes({0, 0, 1, 0, 'A', 1, 1, 0, 0, 0, 0}) + kEnd, 64, "fewer than 2"},
        {"257 symbols", 3, bytes({1, 1, 0, 0}) + std::string(257 * 3 + 8, '\0'), 1 << 20, "more than 256"},
        {"header cut short", 3, bytes({0, 0, 2, 0, 'A', 1, 'B'}), 64, "header cut short"},
        {"negative length", 3, abBlock(-1, std::string(1, '\0')) + kEnd, 64, "negative or past the buffer"},
        {"length past the buffer", 3, abBlock(65, std::string(9, '\0')) + kEnd, 64, "past the buffer"},
        {"length the bits cannot hold", 3, abBlock(41, "\x00") + kEnd, 1 << 20, "longer than its bits"},
        // A 0, B 10, C 11: five symbols need more than the 8 bits there are.
        {"bits end early", 3, bytes({0, 0, 3, 0, 'A', 1, 'B', 1, 'C', 1, 5, 0, 0, 0, 0xFF}), 1 << 20,
         "bits end before the block length"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stage(c.code, c.in, c.capacity).substr(0, 1), "!") << c.what;
        EXPECT_NE(stage(c.code, c.in, c.capacity).find(c.failure), std::string::npos)
            << c.what << ": " << stage(c.code, c.in, c.capacity);
    }
}

TEST(ArchiveDecoder, EntriesCheckBothChecksumsAndRunStagesFromTheHighBits) {
    // Stage byte 0: the payload itself, checked by both checksums.
    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0, 0, "plain", "plain")), "plain");
    const uint32_t good = ArchiveBytes::checksumOf("plain");
    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0, 0, "plain", good + 1, good)), "!data checksum mismatch");
    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0, 0, "plain", good, good + 1)), "!stored checksum mismatch");

    // 00 11 00 01: Huffman first, then run-length. The Huffman block holds the
    // run-length data 81 41 81 41 (0x81 code 0, 0x41 code 1).
    const std::string huffman = bytes({0, 0, 2, 0, 0x81, 1, 0x41, 1, 4, 0, 0, 0, 0b01010000}) + kEnd;
    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0b00110001, 16, huffman, "AAAA")), "AAAA");
    // The buffer size bounds every stage's output.
    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0b00110001, 3, huffman, "AAAA")),
              "!Huffman block length negative or past the buffer size");

    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0, 0, "", "")), "");
    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0, 0, "x", "x").substr(0, 19)), "!shorter than its header");
    std::string longer = ArchiveBytes::compressedEntry(0, 0, "xyz", "xyz");
    longer.pop_back();
    EXPECT_EQ(entry(longer), "!payload longer than the entry");
    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0x40, (256u << 20) + 1, "\x81z", "zz")), "!buffer size over 256 MiB");
    EXPECT_EQ(entry(ArchiveBytes::compressedEntry(0x40, 256u << 20, "\x81z", "zz")), "zz");
}
