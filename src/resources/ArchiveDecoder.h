// ArchiveDecoder: turns the stored bytes of a compressed archive entry back
// into the file. A compressed entry is a 20-byte header (stored length,
// buffer size, data checksum, stored checksum, stage byte, 3 reserved bytes;
// little-endian) and the payload. The payload's checksum is checked, then up
// to four stages run, their codes taken from the stage byte's bits 7-6 first:
// 0 none, 1 run-length, 2 block repeat, 3 Huffman. The result must match the
// data checksum.
//
// Everything in the header and payload is outside input: every read stays in
// the payload, no stage writes more than the buffer size (itself capped), and
// any violation fails the entry with a reason, as a checksum mismatch does.
// Working buffers are sized to what each stage really writes. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "resources/HuffmanDecoder.h"

class ArchiveDecoder {
public:
    static constexpr size_t kHeaderSize = 20;
    static constexpr uint32_t kMaxBufferSize = 256u << 20;  // larger claims are refused

    enum StageCode { kNoStage = 0, kRunLength = 1, kBlockRepeat = 2, kHuffman = 3 };
    static constexpr int kMaxStages = 4;

    struct Header {
        uint32_t storedLength;  // payload bytes after the header
        uint32_t bufferSize;    // the largest output of any stage
        uint32_t dataChecksum;
        uint32_t storedChecksum;
        uint8_t stages;
    };

    // The 32-bit wrapping sum of (b[i] + 37) * (i mod 251).
    static uint32_t checksumOf(const uint8_t* bytes, size_t size);
    // The same sum without the 256-bit vectors checksumOf uses where the
    // processor has them.
    static uint32_t checksumOfPortable(const uint8_t* bytes, size_t size);
    // Stage code of step 0..3 (bits 7-6 first).
    static int stageAt(uint8_t stages, int step) { return (stages >> (6 - 2 * step)) & 3; }
    static Header readHeader(const uint8_t* bytes);

    // Decodes an entry's stored bytes (header and payload). False, with
    // failure() saying why, for a damaged entry.
    bool decodeEntry(const uint8_t* stored, size_t size);
    // The decoded file after a successful decodeEntry; taking it empties the decoder.
    std::vector<uint8_t>& output() { return buffers[current]; }
    const char* failure() const { return reason; }

    // One stage on its own: decodes in[0..size) into out (replacing its
    // contents), writing at most capacity bytes. False, with failure() set,
    // for malformed input.
    bool decodeStage(int code, const uint8_t* in, size_t size, size_t capacity, std::vector<uint8_t>* out);

private:
    bool fail(const char* why);
    bool decodeRunLength(const uint8_t* in, size_t size, size_t capacity, std::vector<uint8_t>* out);
    bool decodeBlockRepeat(const uint8_t* in, size_t size, size_t capacity, std::vector<uint8_t>* out);
    bool decodeHuffman(const uint8_t* in, size_t size, size_t capacity, std::vector<uint8_t>* out);

    std::unique_ptr<HuffmanDecoder> huffman;  // made at the first Huffman stage, kept for the next ones
    std::vector<uint8_t> buffers[2];
    int current = 0;
    const char* reason = "";
};
