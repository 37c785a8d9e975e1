#include "resources/HuffmanDecoder.h"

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
        bits <<= count;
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

bool HuffmanDecoder::build(const uint8_t* symbols, const uint32_t* weights, int count) {
    if (!codeTree.build(symbols, weights, count)) return false;
    int depths[HuffmanTree::kMaxNodes];
    codeTree.depthsOf(depths);
    int deepest = 0;
    for (int i = 0; i < codeTree.leafCount(); ++i) deepest = depths[i] > deepest ? depths[i] : deepest;
    tableBits = deepest < kTableBits ? deepest : kTableBits;

    // Walk the tree down to tableBits: a leaf fills every entry its code
    // begins; a node at tableBits deep fills the one entry of its prefix.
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
            const Entry e{static_cast<uint16_t>(codeTree.isLeaf(s.node) ? n.symbol : s.node),
                          static_cast<uint8_t>(s.depth), static_cast<uint8_t>(codeTree.isLeaf(s.node))};
            const unsigned first = s.prefix << free;
            for (unsigned i = 0; i < (1u << free); ++i) table[first + i] = e;
            continue;
        }
        stack[top++] = Step{n.child[1], s.depth + 1, (s.prefix << 1) | 1};
        stack[top++] = Step{n.child[0], s.depth + 1, s.prefix << 1};
    }
    return true;
}

int64_t HuffmanDecoder::decode(const uint8_t* in, size_t size, uint8_t* out, size_t count) const {
    if (count == 0) return 0;
    BitReader reader(in, size);
    uint8_t* o = out;
    uint8_t* const end = out + count;
    const int bitsPerStep = tableBits;

    // A code longer than the table: walk on from the node the table reached.
    auto decodeLong = [&](const Entry& e) -> bool {
        reader.skip(bitsPerStep);
        int node = e.value;
        while (!codeTree.isLeaf(node)) {
            if (reader.availableBits() == 0 && !reader.refill()) return false;
            node = codeTree.node(node).child[reader.peek(1)];
            reader.skip(1);
        }
        *o++ = codeTree.node(node).symbol;
        return true;
    };

    // Each refill leaves at least 56 bits: five table steps of at most 11.
    constexpr int kStepsPerRefill = 56 / kTableBits;
    while (end - o >= kStepsPerRefill) {
        if (!reader.refill()) return -1;
        for (int n = 0; n < kStepsPerRefill; ++n) {
            const Entry& e = table[reader.peek(bitsPerStep)];
            if (!e.isLeaf) {
                if (!decodeLong(e)) return -1;
                break;
            }
            *o++ = static_cast<uint8_t>(e.value);
            reader.skip(e.length);
        }
    }
    while (o < end) {
        if (!reader.refill()) return -1;
        const Entry& e = table[reader.peek(bitsPerStep)];
        if (!e.isLeaf) {
            if (!decodeLong(e)) return -1;
            continue;
        }
        *o++ = static_cast<uint8_t>(e.value);
        reader.skip(e.length);
    }
    // The last symbol is emitted by the bit after its code: that bit must exist.
    const uint64_t used = reader.consumed();
    if (used >= reader.limitBits()) return -1;
    return static_cast<int64_t>((used + 7) / 8);
}
