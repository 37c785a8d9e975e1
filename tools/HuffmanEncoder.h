// HuffmanEncoder: the Huffman stage of the pack tool, the inverse of the
// engine's Huffman stage decoder. The input is cut into blocks where a new
// code table pays for its header: chunks of kChunkSize bytes are joined
// while coding them together costs no more than coding them apart. Each
// block's tree is built by the engine's own HuffmanTree from weights chosen
// to store the block smallest (exact counts, or counts scaled so that every
// weight fits one byte and its leaf entry is one byte shorter). A block
// penalty makes each new block pay that many bytes more, so fewer blocks are
// cut where the decoder would rebuild its tables for a small saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class HuffmanEncoder {
public:
    static constexpr size_t kChunkSize = 8192;

    // The stage data for in[0..size): blocks and the end marker; *blocks,
    // when given, receives the number of blocks.
    static std::vector<uint8_t> encode(const uint8_t* in, size_t size, size_t blockPenalty = 0,
                                       int* blocks = nullptr);
    // encode(in, size, blockPenalty).size(), without writing the codes.
    static size_t encodedSize(const uint8_t* in, size_t size, size_t blockPenalty = 0, int* blocks = nullptr);
};
