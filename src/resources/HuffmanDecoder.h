// HuffmanDecoder: decodes the bit stream of one Huffman block of a compressed
// archive entry with a lookup table instead of one tree step per bit.
//
// The table is indexed by the next tableBits bits (up to kMaxTableBits: fewer
// for a shallow tree or a short block, whose table would cost more to build
// than it saves). An entry gives as many whole codes as those bits hold, up
// to three symbols, and the bits they take; for a code longer than the table
// it names the tree node reached after tableBits bits, from which the rest is
// walked bit by bit. Bits are taken most significant first. The result is the
// same as the bit-by-bit definition of the format: a symbol is emitted on the
// bit after its code, so the block's last code needs one more bit in the
// input, and the next block starts at the first byte not yet begun (a byte
// whose first bit only emitted the last symbol is not consumed). Built once
// per block; one thread.
//
// A long block is decoded as two chains of table steps run side by side,
// since one chain waits on each step's table load: the second starts at a
// guess of the middle of the block's bits (from the codes' mean length) and
// writes to a scratch buffer. A code boundary reached by the first chain that
// is also one of the second's first kSyncSymbols boundaries proves the second
// chain's symbols from there on; they are copied behind the first's and the
// second chain finishes the block. When no such boundary turns
// up, the first chain decodes the rest on its own, so the result is the same
// either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "resources/HuffmanTree.h"

class HuffmanDecoder {
public:
    static constexpr int kMaxTableBits = 12;

    // Builds the tree of the block's leaves and its table for a block of
    // `length` symbols; false when the count of leaves is outside 2..256.
    bool build(const uint8_t* symbols, const uint32_t* weights, int count, size_t length = SIZE_MAX);

    // Decodes count symbols from the bits in[0..size) into out. Returns the
    // bytes the block's bits take (where the next block starts), or -1 when
    // the bits end before count symbols (and the bit that ends the last one)
    // could be read. Never reads in past size nor writes out past count.
    // Uses the decoder's scratch buffer (kept for the next blocks).
    int64_t decode(const uint8_t* in, size_t size, uint8_t* out, size_t count);

    const HuffmanTree& tree() const { return codeTree; }

    // Blocks of fewer symbols are decoded by one chain.
    static constexpr size_t kSplitMinimum = 4096;
    static constexpr int kSyncSymbols = 256;

private:
    struct Chain;  // a bit reader and an output position, stepping through the table
    // Packed as a 32-bit word: bits 0-5 the bits the codes take, bits 6-7
    // how many symbols (0: a code longer than the table), bytes 1-3 the
    // symbols (for a code longer than the table, bytes 1-2 the node reached).
    // The length comes first so that a shift by the entry shifts by it.
    using Entry = uint32_t;
    static constexpr int kCountShift = 6;
    static constexpr int kSymbolShift = 8;

    HuffmanTree codeTree;
    int tableBits = 0;
    uint64_t meanBits = 0;  // mean code length by the weights, in 1/65536 bits; 0 when all weights are 0
    uint16_t single[1 << kMaxTableBits];  // first code: symbol | length << 8, length 0 when longer
    Entry table[1 << kMaxTableBits];
    std::unique_ptr<uint8_t[]> scratch;  // the second chain's symbols
    size_t scratchSize = 0;
};
