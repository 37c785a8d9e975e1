#include "tools/HuffmanEncoder.h"

#include <algorithm>
#include <cstring>

#include "resources/HuffmanTree.h"

namespace {

constexpr int kMaxCodeLength = 56;  // what the bit writer's 64-bit accumulator takes

struct Histogram {
    uint64_t counts[256] = {};

    void add(const uint8_t* in, size_t size) {
        for (size_t i = 0; i < size; ++i) ++counts[in[i]];
    }
    void add(const Histogram& other) {
        for (int s = 0; s < 256; ++s) counts[s] += other.counts[s];
    }
};

// One block's leaves and codes, and what the block costs in bytes.
struct BlockPlan {
    int wide = 0;
    int narrow = 0;
    uint8_t symbols[HuffmanTree::kMaxLeaves];
    uint32_t weights[HuffmanTree::kMaxLeaves];
    uint64_t code[256] = {};
    int length[256] = {};
    uint64_t bytes = 0;
};

// Lays out leaves for weights scaled to at most maxWeight (0: exact counts)
// and measures the block. False when the counts do not fit or a code is too
// long for the writer.
bool planWith(const Histogram& h, uint64_t maxWeight, BlockPlan* plan) {
    uint64_t largest = 0;
    int present = 0;
    for (int s = 0; s < 256; ++s) {
        largest = h.counts[s] > largest ? h.counts[s] : largest;
        present += h.counts[s] != 0;
    }
    if (present == 0) return false;
    if (maxWeight == 0 && largest > 65535) return false;
    auto weightOf = [&](uint64_t count) -> uint32_t {
        if (count == 0) return 0;
        if (maxWeight == 0) return static_cast<uint32_t>(count);
        const uint64_t w = count * maxWeight / largest;
        return static_cast<uint32_t>(w ? w : 1);
    };
    // Wide leaves first, then narrow ones, each in symbol order.
    BlockPlan& p = *plan;
    p.wide = p.narrow = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int s = 0; s < 256; ++s) {
            if (!h.counts[s]) continue;
            const uint32_t w = weightOf(h.counts[s]);
            if ((w > 255) != (pass == 0)) continue;
            p.symbols[p.wide + p.narrow] = static_cast<uint8_t>(s);
            p.weights[p.wide + p.narrow] = w;
            (pass == 0 ? p.wide : p.narrow)++;
        }
    }
    if (present == 1) {  // a block needs two leaves: add one that never occurs
        p.symbols[p.wide + p.narrow] = static_cast<uint8_t>(p.symbols[0] ^ 1);
        p.weights[p.wide + p.narrow] = 0;
        ++p.narrow;
    }
    HuffmanTree tree;
    tree.build(p.symbols, p.weights, p.wide + p.narrow);
    uint64_t nodeCode[HuffmanTree::kMaxNodes];
    int nodeLength[HuffmanTree::kMaxNodes];
    nodeCode[tree.root()] = 0;
    nodeLength[tree.root()] = 0;
    for (int i = tree.root(); i >= tree.leafCount(); --i) {
        if (nodeLength[i] >= kMaxCodeLength) return false;
        for (int bit = 0; bit < 2; ++bit) {
            const int child = tree.node(i).child[bit];
            nodeCode[child] = nodeCode[i] << 1 | static_cast<uint64_t>(bit);
            nodeLength[child] = nodeLength[i] + 1;
        }
    }
    uint64_t bits = 0;
    std::memset(p.length, 0, sizeof p.length);
    for (int i = 0; i < tree.leafCount(); ++i) {
        const uint8_t s = tree.node(i).symbol;
        p.code[s] = nodeCode[i];
        p.length[s] = nodeLength[i];
        bits += h.counts[s] * static_cast<uint64_t>(nodeLength[i]);
    }
    p.bytes = 8 + 3 * static_cast<uint64_t>(p.wide) + 2 * static_cast<uint64_t>(p.narrow) + (bits + 7) / 8;
    return true;
}

// The cheapest of the weight choices; flat weights always fit.
BlockPlan bestPlan(const Histogram& h) {
    BlockPlan best;
    BlockPlan candidate;
    bool found = false;
    for (uint64_t maxWeight : {uint64_t{0}, uint64_t{65535}, uint64_t{255}, uint64_t{15}, uint64_t{1}}) {
        if (planWith(h, maxWeight, &candidate) && (!found || candidate.bytes < best.bytes)) {
            best = candidate;
            found = true;
        }
    }
    return best;
}

// What a block of these counts costs, for deciding where blocks end: one
// tree of the exact counts (any tree of joined smallest pairs codes them in
// the same number of bits: the sum of the joined weights).
uint64_t estimateBytes(const Histogram& h) {
    uint8_t symbols[256];
    uint32_t weights[256];
    int present = 0;
    uint64_t header = 8;
    for (int s = 0; s < 256; ++s) {
        if (!h.counts[s]) continue;
        symbols[present] = static_cast<uint8_t>(s);
        weights[present++] = static_cast<uint32_t>(h.counts[s]);
        header += h.counts[s] > 255 ? 3 : 2;
    }
    if (present < 2) return header + 2 + (present ? (h.counts[symbols[0]] + 7) / 8 : 0);
    HuffmanTree tree;
    tree.build(symbols, weights, present);
    uint64_t bits = 0;
    for (int i = tree.leafCount(); i < tree.nodeCount(); ++i) bits += tree.node(i).weight;
    return header + (bits + 7) / 8;
}

void put16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void writeBlock(const BlockPlan& plan, const uint8_t* in, size_t size, std::vector<uint8_t>* out) {
    put16(out, static_cast<uint32_t>(plan.wide));
    put16(out, static_cast<uint32_t>(plan.narrow));
    for (int i = 0; i < plan.wide + plan.narrow; ++i) {
        out->push_back(plan.symbols[i]);
        if (i < plan.wide) {
            put16(out, plan.weights[i]);
        } else {
            out->push_back(static_cast<uint8_t>(plan.weights[i]));
        }
    }
    put16(out, static_cast<uint32_t>(size));
    put16(out, static_cast<uint32_t>(size >> 16));
    // Codes most significant bit first; the last byte is padded with zeros,
    // and the next block begins at the next byte (whose first bit emits this
    // block's last symbol when the codes filled the byte exactly).
    uint64_t pending = 0;
    int count = 0;
    for (size_t i = 0; i < size; ++i) {
        pending = pending << plan.length[in[i]] | plan.code[in[i]];
        count += plan.length[in[i]];
        while (count >= 8) {
            count -= 8;
            out->push_back(static_cast<uint8_t>(pending >> count));
        }
    }
    if (count > 0) out->push_back(static_cast<uint8_t>(pending << (8 - count)));
}

}  // namespace

namespace {

// Cuts in[0..size) into blocks; calls onBlock(plan, start, length) for each.
template <class OnBlock>
void splitBlocks(const uint8_t* in, size_t size, size_t penalty, OnBlock&& onBlock) {
    size_t blockStart = 0;
    Histogram block;
    uint64_t blockBytes = 0;
    for (size_t at = 0; at < size; at += HuffmanEncoder::kChunkSize) {
        const size_t n = std::min(size - at, HuffmanEncoder::kChunkSize);
        Histogram chunk;
        chunk.add(in + at, n);
        if (at == blockStart) {
            block = chunk;
            blockBytes = estimateBytes(block);
            continue;
        }
        Histogram joined = block;
        joined.add(chunk);
        const uint64_t joinedBytes = estimateBytes(joined);
        const uint64_t chunkBytes = estimateBytes(chunk);
        if (joinedBytes <= blockBytes + chunkBytes + penalty) {
            block = joined;
            blockBytes = joinedBytes;
            continue;
        }
        onBlock(bestPlan(block), blockStart, at - blockStart);
        blockStart = at;
        block = chunk;
        blockBytes = chunkBytes;
    }
    if (blockStart < size) onBlock(bestPlan(block), blockStart, size - blockStart);
}

}  // namespace

std::vector<uint8_t> HuffmanEncoder::encode(const uint8_t* in, size_t size, size_t blockPenalty, int* blocks) {
    std::vector<uint8_t> out;
    out.reserve(size / 2 + 64);
    int count = 0;
    splitBlocks(in, size, blockPenalty, [&](const BlockPlan& plan, size_t start, size_t length) {
        writeBlock(plan, in + start, length, &out);
        ++count;
    });
    out.insert(out.end(), 4, 0);  // the end marker
    if (blocks) *blocks = count;
    return out;
}

size_t HuffmanEncoder::encodedSize(const uint8_t* in, size_t size, size_t blockPenalty, int* blocks) {
    size_t bytes = 4;
    int count = 0;
    splitBlocks(in, size, blockPenalty, [&](const BlockPlan& plan, size_t, size_t) {
        bytes += plan.bytes;
        ++count;
    });
    if (blocks) *blocks = count;
    return bytes;
}
