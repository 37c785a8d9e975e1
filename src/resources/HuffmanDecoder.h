// HuffmanDecoder: decodes the bit stream of one Huffman block of a compressed
// archive entry with lookup tables instead of one tree step per bit.
//
// Both tables are indexed by the next kTableBits bits (fewer when the tree
// is shallower). An entry of the single table names the symbol whose code
// those bits begin and the code's length, or, for codes longer than the
// table, the tree node reached after kTableBits bits, from which the rest is
// walked bit by bit. The run table gives up to four symbols at once, as
// many whole codes as the index holds; it serves while the block needs at
// least twenty more symbols, the single table for the rest. Bits are taken most significant
// first. The result is the same as the bit-by-bit definition of the format:
// a symbol is emitted on the bit after its code, so the block's last code
// needs one more bit in the input, and the next block starts at the first
// byte not yet begun (a byte whose first bit only emitted the last symbol is
// not consumed). Built once per block; one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/HuffmanTree.h"

class HuffmanDecoder {
public:
    static constexpr int kTableBits = 11;

    // Builds the tree of the block's leaves and its table; false when the
    // count of leaves is outside 2..256.
    bool build(const uint8_t* symbols, const uint32_t* weights, int count);

    // Decodes count symbols from the bits in[0..size) into out. Returns the
    // bytes the block's bits take (where the next block starts), or -1 when
    // the bits end before count symbols (and the bit that ends the last one)
    // could be read. Never reads in past size nor writes out past count.
    int64_t decode(const uint8_t* in, size_t size, uint8_t* out, size_t count) const;

    const HuffmanTree& tree() const { return codeTree; }

private:
    struct Entry {
        uint16_t value;  // the symbol, or for a code longer than the table the node reached
        uint8_t length;  // bits the entry consumes
        uint8_t count;   // 1, or 0 for a code longer than the table
    };
    struct Run {
        uint8_t symbols[4];
        uint8_t length;  // bits of all its codes
        uint8_t count;   // symbols it gives, 0 for a code longer than the table
        uint8_t unused[2];
    };

    HuffmanTree codeTree;
    int tableBits = 0;
    Entry single[1 << kTableBits];
    Run runs[1 << kTableBits];
};
