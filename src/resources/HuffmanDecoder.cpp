#include "resources/HuffmanDecoder.h"

#include <bit>
#include <cstring>

namespace {

uint64_t loadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

// Reads bits most significant first. Past the end of the input it reads
// zeros, and counts them, so the caller can tell afterwards whether a code
// ran past the end; refill refuses once every real bit is used up.
class BitReader {
public:
    BitReader(const uint8_t* in, size_t size) : in(in), size(size), limit(static_cast<uint64_t>(size) * 8) {}

    // Makes at least 56 bits available. False when the bits already used
    // reach the end of the input.
    bool refill() {
        if (pos + 8 <= size) {
            bits |= loadBigEndian64(in + pos) >> available;
            pos += static_cast<size_t>((63 - available) >> 3);
            available |= 56;
            return true;
        }
        while (available <= 56) {
            const uint64_t byte = pos < size ? in[pos] : 0;
            bits |= byte << (56 - available);
            ++pos;
            available += 8;
        }
        return consumed() < limit;
    }

    unsigned peek(int count) const { return static_cast<unsigned>(bits >> (64 - count)); }
    void skip(int count) {
        bits <<= count & 63;
        available -= count;
    }
    int availableBits() const { return available; }
    uint64_t consumed() const { return static_cast<uint64_t>(pos) * 8 - static_cast<uint64_t>(available); }
    uint64_t limitBits() const { return limit; }

private:
    const uint8_t* in;
    size_t size;
    uint64_t limit;
    size_t pos = 0;
    uint64_t bits = 0;  // the next bit is bit 63; bits below `available` are not counted yet
    int available = 0;
};

}  // namespace

bool HuffmanDecoder::build(const uint8_t* symbols, const uint32_t* weights, int count, size_t length) {
    if (!codeTree.build(symbols, weights, count)) return false;
    int depths[HuffmanTree::kMaxNodes];
    codeTree.depthsOf(depths);
    int deepest = 0;
    for (int i = 0; i < codeTree.leafCount(); ++i) deepest = depths[i] > deepest ? depths[i] : deepest;
    // Wide enough for three codes of a shallow tree, no wider than the
    // deepest code needs, and about no more entries than the block has
    // symbols (but never under 8 bits, where long codes would be common).
    int bits = deepest * 3 < kMaxTableBits ? deepest * 3 : kMaxTableBits;
    while (bits > 8 && (size_t{1} << bits) > length) --bits;
    tableBits = bits;

    // First codes: walk the tree down to tableBits. A leaf fills every entry
    // its code begins; a node at tableBits deep marks the one entry of its
    // prefix as the start of a longer code.
    struct Step {
        int node;
        int depth;
        unsigned prefix;
    };
    Step stack[HuffmanTree::kMaxNodes];
    int top = 0;
    stack[top++] = Step{codeTree.root(), 0, 0};
    while (top > 0) {
        const Step s = stack[--top];
        const HuffmanTree::Node& n = codeTree.node(s.node);
        if (codeTree.isLeaf(s.node) || s.depth == tableBits) {
            const int free = tableBits - s.depth;
            const unsigned first = s.prefix << free;
            const bool leaf = codeTree.isLeaf(s.node);
            const uint16_t code = leaf ? static_cast<uint16_t>(n.symbol | s.depth << 8) : 0;
            const Entry entry = leaf ? Entry{n.symbol} << kSymbolShift | Entry(s.depth) | Entry{1} << kCountShift
                                     : static_cast<Entry>(s.node) << kSymbolShift;
            for (unsigned i = 0; i < (1u << free); ++i) {
                single[first + i] = code;
                table[first + i] = entry;
            }
            continue;
        }
        stack[top++] = Step{n.child[1], s.depth + 1, (s.prefix << 1) | 1};
        stack[top++] = Step{n.child[0], s.depth + 1, s.prefix << 1};
    }

    // Second and third codes: what follows the first code in the index,
    // looked up in the first-code table (its low bits are zeros, which only
    // codes that end inside the index never read). Without branches: whether
    // a code fits is data, not a pattern a predictor could learn.
    const unsigned mask = (1u << tableBits) - 1;
    const unsigned limit = static_cast<unsigned>(tableBits);
    for (unsigned i = 0; i <= mask; ++i) {
        const Entry e = table[i];
        const unsigned first = e & 63;  // 0 for a code longer than the table
        const unsigned second = single[(i << first) & mask];
        const bool two = first != 0 && (second >> 8) != 0 && first + (second >> 8) <= limit;
        const unsigned used = first + (two ? second >> 8 : 0);
        const unsigned third = single[(i << used) & mask];
        const bool three = two && (third >> 8) != 0 && used + (third >> 8) <= limit;
        const Entry pair = (e & 0xFF00u) | Entry{second & 0xFF} << 16 | used | Entry{2} << kCountShift;
        const Entry triple = (pair & 0xFFFFFF00u) | Entry{third & 0xFF} << 24 | (used + (third >> 8)) |
                             Entry{3} << kCountShift;
        table[i] = three ? triple : two ? pair : e;
    }
    return true;
}

int64_t HuffmanDecoder::decode(const uint8_t* in, size_t size, uint8_t* out, size_t count) const {
    if (count == 0) return 0;
    BitReader reader(in, size);
    uint8_t* o = out;
    uint8_t* const end = out + count;
    const int bits = tableBits;

    // A code longer than the table: walk on from the node the table reached.
    auto decodeLong = [&](Entry e) -> bool {
        reader.skip(bits);
        int node = static_cast<int>(e >> kSymbolShift & 0xFFFF);
        while (!codeTree.isLeaf(node)) {
            if (reader.availableBits() == 0 && !reader.refill()) return false;
            node = codeTree.node(node).child[reader.peek(1)];
            reader.skip(1);
        }
        *o++ = codeTree.node(node).symbol;
        return true;
    };

    // Each refill leaves at least 56 bits: four table steps of at most 12
    // bits, each storing four bytes of which it keeps up to three.
    constexpr int kSteps = 56 / kMaxTableBits;
    while (end - o >= 3 * kSteps + 1) {
        if (!reader.refill()) return -1;
        for (int n = 0; n < kSteps; ++n) {
            const Entry e = table[reader.peek(bits)];
            const unsigned symbols = e >> kCountShift & 3;
            if (symbols == 0) {
                if (!decodeLong(e)) return -1;
                break;
            }
            reader.skip(static_cast<int>(e & 63));
            static_assert(std::endian::native == std::endian::little, "symbols are stored as the word's low bytes");
            const uint32_t bytes = e >> kSymbolShift;
            std::memcpy(o, &bytes, 4);
            o += symbols;
        }
    }
    // The last few symbols one at a time, so nothing is written past the end.
    while (o < end) {
        if (!reader.refill()) return -1;
        const Entry e = table[reader.peek(bits)];
        if ((e >> kCountShift & 3) == 0) {
            if (!decodeLong(e)) return -1;
            continue;
        }
        *o++ = static_cast<uint8_t>(e >> kSymbolShift);
        reader.skip(static_cast<int>(single[reader.peek(bits)] >> 8));
    }
    // The last symbol is emitted by the bit after its code: that bit must exist.
    const uint64_t used = reader.consumed();
    if (used >= reader.limitBits()) return -1;
    return static_cast<int64_t>((used + 7) / 8);
}
