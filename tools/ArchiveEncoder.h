// ArchiveEncoder: the pack tool's side of compressed archive entries. The
// stage encoders are the exact inverses of the engine's stage decoders
// (ArchiveDecoder). Both levels try every pipeline of up to four stages in
// any order, plain storage included:
// - best keeps whichever stores the entry smallest, where each stage counts
//   as 1/kStageShare of the file (a stage is a whole pass at every load, so
//   one that saves less is left out);
// - fast (the default) keeps, of the pipelines whose size is within
//   kFastSlackPercent of the file's size above the smallest, the one that
//   decodes fastest by decodeCost, and lets a Huffman block start only where
//   it saves kFastBlockPenalty bytes (each block rebuilds the decoder's tables).
// Stage lists are given in decoding order, as the stage byte holds them (bits
// 7-6 first); encoding runs them backwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ArchiveEncoder {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr size_t kStageShare = 256;
    static constexpr size_t kFastSlackPercent = 4;
    static constexpr size_t kFastBlockPenalty = 1024;

    enum class Level { kFast, kBest };

    // Control bytes: 0x80 | (n - 1) then the byte for a run of n (2..128);
    // n - 1 then n bytes for a literal (1..128).
    static Bytes encodeRunLength(const uint8_t* in, size_t size);
    // (length - 1, repeats - 1, block): a block of 1..256 bytes written 1..256
    // times; repeated blocks are found where the data repeats with a period of
    // at most 256 bytes.
    static Bytes encodeBlockRepeat(const uint8_t* in, size_t size);
    // By stage code (ArchiveDecoder::StageCode); code 0 copies. The block
    // penalty and count apply to the Huffman stage (HuffmanEncoder).
    static Bytes encodeStage(int code, const uint8_t* in, size_t size, size_t blockPenalty = 0,
                             int* blocks = nullptr);
    // encodeStage(...).size(), without keeping the bytes.
    static size_t stageSize(int code, const uint8_t* in, size_t size, size_t blockPenalty = 0,
                            int* blocks = nullptr);
    // A relative measure of the time a decoding stage takes for in bytes to
    // out bytes in the given number of Huffman blocks.
    static uint64_t decodeCost(int code, size_t in, size_t out, int blocks);

    // A compressed entry (20-byte header and payload) of data through the
    // stages of the stage byte. Empty when data is larger than the engine's
    // buffer limit.
    static Bytes encodeEntry(const uint8_t* data, size_t size, uint8_t stages, size_t blockPenalty = 0);

    struct Choice {
        bool compressed = false;
        uint8_t stages = 0;
        Bytes stored;  // what the entry holds: the file, or header and payload
    };
    // How to store data at a level, as above. Empty data needs a compressed
    // entry without stages, since a stored size of 0 means an absent entry.
    static Choice encode(const uint8_t* data, size_t size, Level level);
    static Choice encodeSmallest(const uint8_t* data, size_t size) { return encode(data, size, Level::kBest); }
};
