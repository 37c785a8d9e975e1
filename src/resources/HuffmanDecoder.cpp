#include "resources/HuffmanDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint64_t loadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

// to[i] = add[i] + base for i < n.
void addEntries(uint32_t* __restrict to, const uint32_t* __restrict add, uint32_t base, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i b = _mm_set1_epi32(static_cast<int>(base));
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_add_epi32(v, b));
    }
#endif
    for (; i < n; ++i) to[i] = add[i] + base;
}

// One chain's place in the bits and in the output. Bits are read most
// significant first. Past the end of the input they read as zeros, and are
// counted, so the caller can tell afterwards whether a code ran past the end;
// a refill refuses once every real bit is used up. Kept in locals by the
// decoding loops (in registers), and copied for the rare slow steps.
struct Lane {
    uint64_t bits = 0;       // the next bit is bit 63; bits below `available` are not counted yet
    uint64_t available = 0;  // at most 63
    size_t pos = 0;          // the next byte to load
    uint8_t* o = nullptr;

    uint64_t consumed() const { return static_cast<uint64_t>(pos) * 8 - available; }
    void skip(uint64_t count) {
        bits <<= count & 63;
        available -= count;
    }
};

struct Input {
    const uint8_t* in;
    size_t size;
    uint64_t limit;  // size in bits
};

// Near the end of the input: byte by byte, zeros past the end.
[[gnu::noinline]] bool refillSlowly(Lane& lane, const Input& input) {
    while (lane.available <= 56) {
        const uint64_t byte = lane.pos < input.size ? input.in[lane.pos] : 0;
        lane.bits |= byte << (56 - lane.available);
        ++lane.pos;
        lane.available += 8;
    }
    return lane.consumed() < input.limit;
}

// Makes at least 56 bits available. False when the bits already used reach
// the end of the input.
[[gnu::always_inline]] inline bool refill(Lane& lane, const Input& input) {
    if (lane.pos + 8 <= input.size) {
        lane.bits |= loadBigEndian64(input.in + lane.pos) >> lane.available;
        lane.pos += static_cast<size_t>((63 - lane.available) >> 3);
        lane.available |= 56;
        return true;
    }
    Lane copy = lane;
    const bool more = refillSlowly(copy, input);
    lane = copy;
    return more;
}

// A lane standing at bit `start` (inside the input), writing to out.
Lane laneAt(const Input& input, uint64_t start, uint8_t* out) {
    Lane lane;
    lane.pos = static_cast<size_t>(start / 8);
    lane.o = out;
    if (start % 8 != 0) {
        refill(lane, input);
        lane.skip(start % 8);
    }
    return lane;
}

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

    uint64_t weighted = 0, total = 0;
    for (int i = 0; i < codeTree.leafCount(); ++i) {
        weighted += uint64_t{codeTree.node(i).weight} * static_cast<uint64_t>(depths[i]);
        total += codeTree.node(i).weight;
    }
    meanBits = total ? (weighted << 16) / total : 0;

    // First codes: walk the tree down to tableBits. A leaf fills the run of
    // entries its code begins (listed for the pass below); a node at
    // tableBits deep marks the one entry of its prefix as the start of a
    // longer code.
    struct Step {
        int node;
        int depth;
        unsigned prefix;
    };
    struct Run {
        unsigned first;
        int free;  // the run is 2^free entries
        Entry entry;
    };
    Step stack[HuffmanTree::kMaxNodes];
    Run runs[HuffmanTree::kMaxLeaves];
    int top = 0, runCount = 0;
    stack[top++] = Step{codeTree.root(), 0, 0};
    while (top > 0) {
        const Step s = stack[--top];
        const HuffmanTree::Node& n = codeTree.node(s.node);
        const int free = tableBits - s.depth;
        const unsigned first = s.prefix << free;
        if (codeTree.isLeaf(s.node)) {
            std::fill(single + first, single + first + (1u << free), static_cast<uint16_t>(n.symbol | s.depth << 8));
            runs[runCount++] = Run{first, free, Entry{n.symbol} << kSymbolShift | Entry(s.depth) | Entry{1} << kCountShift};
            continue;
        }
        if (s.depth == tableBits) {
            single[first] = 0;
            table[first] = static_cast<Entry>(s.node) << kSymbolShift;
            continue;
        }
        stack[top++] = Step{n.child[1], s.depth + 1, (s.prefix << 1) | 1};
        stack[top++] = Step{n.child[0], s.depth + 1, s.prefix << 1};
    }

    // Second and third codes: in the run of a first code, the index bits
    // after it, w = tableBits - its length, hold them, looked up in the
    // first-code table (its low bits are zeros, which only codes that end
    // inside the index never read). What they add to the entry (lengths,
    // count, symbols) depends on w and those bits only, so it is worked out
    // once per w, at follow[2^w + bits], and added to every run of that w.
    // Without branches: whether a code fits is data, not a pattern a
    // predictor could learn.
    Entry follow[1 << kMaxTableBits];
    bool made[kMaxTableBits + 1] = {};
    const unsigned mask = (1u << tableBits) - 1;
    for (int i = 0; i < runCount; ++i) {
        const Run& run = runs[i];
        const unsigned w = static_cast<unsigned>(run.free);
        Entry* const after = follow + (size_t{1} << w);
        if (!made[w]) {
            made[w] = true;
            for (unsigned bits = 0; bits < (1u << w); ++bits) {
                const unsigned index = bits << (tableBits - w);
                const unsigned second = single[index];
                const unsigned length2 = second >> 8;
                const Entry two = length2 != 0 && length2 <= w ? ~Entry{0} : 0;
                const unsigned third = single[(index << length2) & mask];
                const unsigned length3 = third >> 8;
                const Entry three = two & (length3 != 0 && length2 + length3 <= w ? ~Entry{0} : 0);
                after[bits] = (two & (length2 + (Entry{1} << kCountShift) + (Entry{second & 0xFF} << 16))) +
                              (three & (length3 + (Entry{1} << kCountShift) + (Entry{third & 0xFF} << 24)));
            }
        }
        addEntries(table + run.first, after, run.entry, size_t{1} << w);
    }
    return true;
}

// The table steps over one block's bits, for any number of lanes.
struct HuffmanDecoder::Chain {
    // Each refill leaves at least 56 bits: four table steps of at most 12
    // bits, each storing four bytes of which it keeps up to three.
    static constexpr int kSteps = 56 / kMaxTableBits;
    static constexpr ptrdiff_t kGroupRoom = 3 * kSteps + 1;

    Chain(const HuffmanDecoder& decoder, const uint8_t* in, size_t size)
        : d(decoder), input{in, size, static_cast<uint64_t>(size) * 8},
          shift(static_cast<unsigned>(64 - decoder.tableBits)) {}

    // A code longer than the table: walk on from the node the table reached.
    [[gnu::noinline]] bool walkLong(Lane& lane, Entry e) const {
        lane.skip(static_cast<uint64_t>(d.tableBits));
        int node = static_cast<int>(e >> kSymbolShift & 0xFFFF);
        while (!d.codeTree.isLeaf(node)) {
            if (lane.available == 0 && !refill(lane, input)) return false;
            node = d.codeTree.node(node).child[lane.bits >> 63];
            lane.skip(1);
        }
        *lane.o++ = d.codeTree.node(node).symbol;
        return true;
    }

    [[gnu::always_inline]] bool decodeLong(Lane& lane, Entry e) const {
        Lane copy = lane;
        const bool ok = walkLong(copy, e);
        lane = copy;
        return ok;
    }

    // One refill and up to kSteps table steps; needs kGroupRoom bytes at o.
    [[gnu::always_inline]] bool group(Lane& lane) const {
        if (!refill(lane, input)) return false;
#pragma GCC unroll 4
        for (int n = 0; n < kSteps; ++n) {
            const Entry e = d.table[lane.bits >> shift];
            const unsigned symbols = e >> kCountShift & 3;
            if (symbols == 0) return decodeLong(lane, e);
            lane.skip(e & 63);
            static_assert(std::endian::native == std::endian::little, "symbols are stored as the word's low bytes");
            const uint32_t bytes = e >> kSymbolShift;
            std::memcpy(lane.o, &bytes, 4);
            lane.o += symbols;
        }
        return true;
    }

    // Exactly one symbol.
    bool one(Lane& lane) const {
        if (!refill(lane, input)) return false;
        const Entry e = d.table[lane.bits >> shift];
        if ((e >> kCountShift & 3) == 0) return decodeLong(lane, e);
        *lane.o++ = static_cast<uint8_t>(e >> kSymbolShift);
        lane.skip(d.single[lane.bits >> shift] >> 8);
        return true;
    }

    // The block's remaining symbols up to end: whole groups while they fit,
    // then one at a time so nothing is written past the end. The bytes the
    // block takes, or -1 when its bits run out.
    int64_t finish(Lane lane, uint8_t* end) const {
        while (end - lane.o >= kGroupRoom) {
            if (!group(lane)) return -1;
        }
        while (lane.o < end) {
            if (!one(lane)) return -1;
        }
        // The last symbol is emitted by the bit after its code: that bit must exist.
        const uint64_t used = lane.consumed();
        if (used >= input.limit) return -1;
        return static_cast<int64_t>((used + 7) / 8);
    }

    const HuffmanDecoder& d;
    const Input input;
    const unsigned shift;  // 64 - tableBits: an index is the bits' top tableBits
};

int64_t HuffmanDecoder::decode(const uint8_t* in, size_t size, uint8_t* out, size_t count) {
    if (count == 0) return 0;
    uint8_t* const end = out + count;
    const Chain chain(*this, in, size);
    Lane first = laneAt(chain.input, 0, out);

    // The second lane's start, by the mean code length, and room for the
    // symbols after it, with a margin for a guess on the low side.
    const uint64_t middle = count >= kSplitMinimum && meanBits ? (count * meanBits >> 16) / 2 : 0;
    const uint64_t guessed = middle ? (middle << 16) / meanBits : 0;
    const uint64_t room = count > guessed ? count - guessed + guessed / 16 + 64 : 0;
    uint64_t marks[kSyncSymbols + 1];  // where the second lane's first symbols start
    bool split = middle > 0 && middle < chain.input.limit && room > 1024;
    if (split) {
        uint8_t sink;
        Lane probe = laneAt(chain.input, middle, &sink);
        marks[0] = middle;
        for (int k = 1; k <= kSyncSymbols && split; ++k) {
            probe.o = &sink;
            split = chain.one(probe);
            marks[k] = probe.consumed();
        }
    }
    if (!split) return chain.finish(first, end);

    if (scratchSize < room) {
        scratch = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(room));
        scratchSize = static_cast<size_t>(room);
    }
    uint8_t* const start = scratch.get();
    uint8_t* const full = start + room;
    Lane second = laneAt(chain.input, middle, start);
    const uint64_t stop = middle > 64 ? middle - 64 : 0;
    bool secondFailed = false;
    // The second lane stops short of the input's end (it may run past the
    // block's last bits) and of the symbols the block can still hold, with
    // room for those the first lane decodes on its way to a mark.
    constexpr ptrdiff_t kSlack = 128 + kSyncSymbols;
    while (first.consumed() < stop && end - first.o >= Chain::kGroupRoom && full - second.o >= Chain::kGroupRoom &&
           second.pos + 8 <= size && (first.o - out) + (second.o - start) + kSlack < end - out) {
        if (!chain.group(first)) return -1;
        if (!chain.group(second)) {
            secondFailed = true;
            break;
        }
    }
    while (first.consumed() < stop && end - first.o >= Chain::kGroupRoom) {
        if (!chain.group(first)) return -1;
    }
    // Symbol by symbol until the first lane stands on one of the marks, or
    // has passed them all.
    int k = 0;
    while (!secondFailed && first.o < end) {
        const uint64_t at = first.consumed();
        while (k <= kSyncSymbols && marks[k] < at) ++k;
        if (k > kSyncSymbols) break;
        if (marks[k] == at) {
            const size_t decoded = static_cast<size_t>(second.o - start);
            if (static_cast<size_t>(k) > decoded) break;
            const size_t proven = decoded - static_cast<size_t>(k);
            if (proven > static_cast<size_t>(end - first.o)) {
                // The second lane ran past the block's end (the guess was far
                // off): decode the rest again from the shared boundary.
                return chain.finish(laneAt(chain.input, at, first.o), end);
            }
            std::memcpy(first.o, start + k, proven);
            second.o = first.o + proven;
            return chain.finish(second, end);
        }
        if (!chain.one(first)) return -1;
    }
    return chain.finish(first, end);
}
