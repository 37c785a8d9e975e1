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
    // A shallow tree still gets a wide enough index for pairs of codes.
    tableBits = deepest * 2 < kTableBits ? deepest * 2 : kTableBits;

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
            const bool leaf = codeTree.isLeaf(s.node);
            const Entry e{static_cast<uint16_t>(leaf ? n.symbol : s.node), static_cast<uint8_t>(s.depth),
                          static_cast<uint8_t>(leaf ? 1 : 0)};
            const unsigned first = s.prefix << free;
            for (unsigned i = 0; i < (1u << free); ++i) single[first + i] = e;
            continue;
        }
        stack[top++] = Step{n.child[1], s.depth + 1, (s.prefix << 1) | 1};
        stack[top++] = Step{n.child[0], s.depth + 1, s.prefix << 1};
    }

    // Runs: as many whole codes (up to four) as the index holds.
    const unsigned mask = (1u << tableBits) - 1;
    for (unsigned i = 0; i <= mask; ++i) {
        Run& run = runs[i];
        run = Run{};
        int used = 0;
        while (run.count < 4) {
            const Entry& e = single[(i << used) & mask];
            if (e.count != 1 || used + e.length > tableBits) break;
            run.symbols[run.count++] = static_cast<uint8_t>(e.value);
            used += e.length;
        }
        run.length = static_cast<uint8_t>(used);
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

    // Each refill leaves at least 56 bits: five table steps of at most 11,
    // each writing four bytes (those past its count are overwritten later).
    constexpr int kStepsPerRefill = 56 / kTableBits;
    while (end - o >= 4 * kStepsPerRefill) {
        if (!reader.refill()) return -1;
        for (int n = 0; n < kStepsPerRefill; ++n) {
            const Run& run = runs[reader.peek(bitsPerStep)];
            if (run.count == 0) {
                if (!decodeLong(single[reader.peek(bitsPerStep)])) return -1;
                break;
            }
            std::memcpy(o, run.symbols, 4);
            o += run.count;
            reader.skip(run.length);
        }
    }
    while (o < end) {
        if (!reader.refill()) return -1;
        const Entry& e = single[reader.peek(bitsPerStep)];
        if (e.count == 0) {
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
