#include "resources/HuffmanDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The format's definition, step by step: the tree built with a linear scan
// from the highest index down, and the bits decoded one tree step at a time
// with the symbol emitted on the bit after its code.
class ReferenceHuffman {
public:
    ReferenceHuffman(const std::vector<uint8_t>& symbols, const std::vector<uint32_t>& weights) {
        const int n = static_cast<int>(symbols.size());
        for (int i = 0; i < n; ++i) nodes.push_back(Node{symbols[i], weights[i], i * 256, -1, {-1, -1}});
        for (;;) {
            int parentless = 0;
            for (const Node& node : nodes) parentless += node.parent < 0;
            if (parentless <= 1) break;
            int first = -1, second = -1;
            for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
                if (nodes[i].parent >= 0) continue;
                if (first < 0 || nodes[i].weight < nodes[first].weight) {
                    second = first;
                    first = i;
                } else if (second < 0 || nodes[i].weight < nodes[second].weight) {
                    second = i;
                }
            }
            const int zero = nodes[first].key < nodes[second].key ? first : second;
            const int one = zero == first ? second : first;
            const int index = static_cast<int>(nodes.size());
            nodes.push_back(Node{0, nodes[zero].weight + nodes[one].weight, (nodes[zero].key + nodes[one].key) >> 1,
                                 -1, {zero, one}});
            nodes[zero].parent = nodes[one].parent = index;
        }
        for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
            if (nodes[i].parent < 0) {
                root = i;
                break;
            }
        }
    }

    // Bytes consumed, or -1 when the bits end first.
    int64_t decode(const std::vector<uint8_t>& in, size_t count, std::vector<uint8_t>* out) const {
        out->clear();
        int node = root;
        size_t pos = 0;
        while (out->size() < count) {
            if (pos >= in.size()) return -1;
            bool consumed = true;
            for (int bit = 7; bit >= 0 && out->size() < count; --bit) {
                if (nodes[node].child[0] < 0) {
                    out->push_back(nodes[node].symbol);
                    node = root;
                    if (out->size() == count && bit == 7) consumed = false;
                }
                node = nodes[node].child[(in[pos] >> bit) & 1];
            }
            if (consumed) ++pos;
        }
        return static_cast<int64_t>(pos);
    }

    std::string codeOf(int leaf) const {
        std::string code;
        for (int n = leaf; nodes[n].parent >= 0; n = nodes[n].parent) {
            code.insert(code.begin(), nodes[nodes[n].parent].child[1] == n ? '1' : '0');
        }
        return code;
    }

private:
    struct Node {
        uint8_t symbol;
        uint32_t weight;
        int key;
        int parent;
        int child[2];
    };
    std::vector<Node> nodes;
    int root = -1;
};

}  // namespace

TEST(HuffmanDecoder, TiesAreBrokenByIndexThenOrderKey) {
    // Leaves 0 and 2 (weight 1) join first, the higher index taken first; the
    // new node's key (0 + 512) / 2 equals leaf 1's key, so leaf 1, the second
    // of that pair by weight, becomes child 0.
    const std::vector<uint8_t> symbols = {'a', 'b', 'c'};
    const std::vector<uint32_t> weights = {1, 5, 1};
    ReferenceHuffman reference(symbols, weights);
    EXPECT_EQ(reference.codeOf(0), "10");
    EXPECT_EQ(reference.codeOf(1), "0");
    EXPECT_EQ(reference.codeOf(2), "11");
    HuffmanDecoder decoder;
    ASSERT_TRUE(decoder.build(symbols.data(), weights.data(), 3));
    const uint8_t bits[] = {0b01011000};  // b a c, then the bit that emits c
    uint8_t out[3];
    EXPECT_EQ(decoder.decode(bits, 1, out, 3), 1);
    EXPECT_EQ(std::string(out, out + 3), "bac");
    EXPECT_FALSE(decoder.build(symbols.data(), weights.data(), 1));
}

// The table decoder against the definition over random blocks: symbol sets
// with repeats, flat, skewed and zero weights (codes far longer than the
// table), random bits and block lengths that may or may not fit them.
TEST(HuffmanDecoder, MatchesTheBitByBitDefinitionOnRandomBlocks) {
    std::mt19937 random(20240611);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    HuffmanDecoder decoder;
    int failures = 0, longCodes = 0;
    for (int round = 0; round < 3000; ++round) {
        const int leaves = 2 + static_cast<int>(below(round % 3 == 0 ? 255 : 20));
        std::vector<uint8_t> symbols(static_cast<size_t>(leaves));
        std::vector<uint32_t> weights(symbols.size());
        const int shape = static_cast<int>(below(4));
        for (int i = 0; i < leaves; ++i) {
            symbols[static_cast<size_t>(i)] = static_cast<uint8_t>(below(256));
            uint32_t w = 0;
            switch (shape) {
                case 0: w = 1 + below(3); break;                       // flat, many ties
                case 1: w = below(65536); break;                       // wide weights
                case 2: w = below(4) == 0 ? 0 : below(256); break;     // zero weights
                default: w = 1u << below(16); break;                   // skewed: long codes
            }
            weights[static_cast<size_t>(i)] = w;
        }
        ReferenceHuffman reference(symbols, weights);
        std::vector<uint8_t> bits(below(80));
        for (uint8_t& b : bits) b = static_cast<uint8_t>(below(256));
        const size_t count = below(static_cast<uint32_t>(bits.size()) * 8 + 3);
        // The block length sizes the table: the true one, or none (the widest table).
        ASSERT_TRUE(decoder.build(symbols.data(), weights.data(), leaves, round % 2 ? count : SIZE_MAX));
        std::vector<uint8_t> expected;
        const int64_t expectedUsed = reference.decode(bits, count, &expected);
        std::vector<uint8_t> out(count + 1, 0xEE);
        const int64_t used = decoder.decode(bits.data(), bits.size(), out.data(), count);
        ASSERT_EQ(used, expectedUsed) << "round " << round;
        EXPECT_EQ(out[count], 0xEE) << "wrote past the count, round " << round;
        if (used < 0) {
            ++failures;
            continue;
        }
        out.resize(count);
        ASSERT_EQ(out, expected) << "round " << round;
        for (int i = 0; i < leaves; ++i) longCodes += reference.codeOf(i).size() > HuffmanDecoder::kMaxTableBits;
    }
    // Both outcomes and the long-code path were exercised.
    EXPECT_GT(failures, 100);
    EXPECT_GT(longCodes, 100);
}

// Long blocks as the pack tool writes them: symbols drawn by their weights,
// written with the definition's codes (one symbol, two or three per table
// step, and codes longer than the table), decoded to the end of the bits.
TEST(HuffmanDecoder, MatchesTheDefinitionOnEncodedBlocks) {
    std::mt19937 random(977);
    HuffmanDecoder decoder;
    for (int round = 0; round < 60; ++round) {
        const int leaves = 2 + static_cast<int>(random() % 255);
        std::vector<uint8_t> symbols(static_cast<size_t>(leaves));
        std::vector<uint32_t> weights(symbols.size());
        for (int i = 0; i < leaves; ++i) {
            symbols[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + round);
            // Geometric weights give codes of every length, up to far past the table.
            weights[static_cast<size_t>(i)] = round % 3 == 0 ? 1 + random() % 9 : 1 + (60000u >> (random() % 17));
        }
        ReferenceHuffman reference(symbols, weights);
        std::discrete_distribution<int> draw(weights.begin(), weights.end());
        const size_t count = 1 + random() % 40000;
        std::string code;
        std::vector<uint8_t> expected;
        for (size_t k = 0; k < count; ++k) {
            const int leaf = draw(random);
            expected.push_back(symbols[static_cast<size_t>(leaf)]);
            code += reference.codeOf(leaf);
        }
        code += '0';  // the bit that emits the last symbol
        std::vector<uint8_t> bits((code.size() + 7) / 8 + random() % 3, 0);  // and maybe bytes of the next block
        for (size_t b = 0; b < code.size(); ++b) bits[b / 8] |= static_cast<uint8_t>((code[b] - '0') << (7 - b % 8));
        std::vector<uint8_t> reread;
        const int64_t expectedUsed = reference.decode(bits, count, &reread);
        ASSERT_EQ(reread, expected) << "round " << round;

        ASSERT_TRUE(decoder.build(symbols.data(), weights.data(), leaves, count));
        std::vector<uint8_t> out(count + 4, 0xEE);
        ASSERT_EQ(decoder.decode(bits.data(), bits.size(), out.data(), count), expectedUsed) << "round " << round;
        for (size_t k = count; k < out.size(); ++k) EXPECT_EQ(out[k], 0xEE) << "wrote past the count";
        out.resize(count);
        ASSERT_EQ(out, expected) << "round " << round;
    }
}

// Blocks long enough to be decoded in two lanes, against the definition:
// the second lane finds the first one's code boundaries (text-like and
// skewed weights), never finds them (equal 8-bit codes starting off a byte
// boundary), starts far from the middle (weights that do not describe the
// data), meets damaged bits, or has its bits cut short.
TEST(HuffmanDecoder, LongBlocksMatchTheDefinitionWhateverTheSecondLaneFinds) {
    std::mt19937 random(4242);
    struct Case {
        const char* what;
        int leaves;
        int misleading;   // the data uses 1 the rare symbols most, 2 the common ones first, 3 last
        int damage;       // 0 none, 1 flip a bit in the second half, 2 cut the bits in the second half
        bool skewed;
    };
    const Case cases[] = {
        {"text-like", 60, 0, 0, false},      {"skewed, long codes", 200, 0, 0, true},
        {"equal codes", 256, 0, 0, false},   {"rare symbols", 60, 1, 0, false},
        {"common, then rare symbols", 60, 2, 0, false},
        {"rare, then common symbols", 200, 3, 0, true},
        {"flipped bit", 60, 0, 1, false},    {"cut short", 60, 0, 2, false},
        {"equal codes, cut short", 256, 0, 2, false},
    };
    HuffmanDecoder decoder;
    for (const Case& c : cases) {
        for (size_t count : {size_t{4096}, size_t{5000}, size_t{70001}}) {
            std::vector<uint8_t> symbols(static_cast<size_t>(c.leaves));
            std::vector<uint32_t> weights(symbols.size());
            for (int i = 0; i < c.leaves; ++i) {
                symbols[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + 5);
                weights[static_cast<size_t>(i)] = c.leaves == 256 ? 7
                                                  : c.skewed    ? 1 + (60000u >> (random() % 17))
                                                                : 1 + 4000u / static_cast<uint32_t>(i + 1);
            }
            ReferenceHuffman reference(symbols, weights);
            // The heaviest symbols, and the lightest (the longest codes).
            const uint32_t heaviest = *std::max_element(weights.begin(), weights.end());
            const uint32_t lightest = *std::min_element(weights.begin(), weights.end());
            std::vector<uint32_t> common = weights, rare = weights;
            for (uint32_t& w : common) w = w >= heaviest / 2 ? w : 0;
            for (uint32_t& w : rare) w = w <= 2 * lightest ? 1 : 0;
            std::discrete_distribution<int> draw(weights.begin(), weights.end());
            std::discrete_distribution<int> drawCommon(common.begin(), common.end());
            std::discrete_distribution<int> drawRare(rare.begin(), rare.end());
            std::string code;
            for (size_t k = 0; k < count; ++k) {
                const bool firstHalf = k < count / 2;
                const int leaf = c.misleading == 0                                   ? draw(random)
                                 : c.misleading == 1 || (c.misleading == 2) != firstHalf ? drawRare(random)
                                                                                       : drawCommon(random);
                code += reference.codeOf(leaf);
            }
            code += '0';
            // Then the bytes of a next block, which the second lane may run into.
            std::vector<uint8_t> bits((code.size() + 7) / 8 + 64, 0x5A);
            std::fill(bits.begin(), bits.begin() + static_cast<ptrdiff_t>((code.size() + 7) / 8), 0);
            for (size_t b = 0; b < code.size(); ++b) bits[b / 8] |= static_cast<uint8_t>((code[b] - '0') << (7 - b % 8));
            if (c.damage == 1) bits[bits.size() * 5 / 8] ^= 0x10;
            if (c.damage == 2) bits.resize(bits.size() * 3 / 4);
            std::vector<uint8_t> expected;
            const int64_t expectedUsed = reference.decode(bits, count, &expected);

            ASSERT_TRUE(decoder.build(symbols.data(), weights.data(), c.leaves, count));
            std::vector<uint8_t> out(count + 4, 0xEE);
            const std::string what = std::string(c.what) + ", " + std::to_string(count) + " symbols";
            ASSERT_EQ(decoder.decode(bits.data(), bits.size(), out.data(), count), expectedUsed) << what;
            for (size_t k = count; k < out.size(); ++k) EXPECT_EQ(out[k], 0xEE) << "wrote past the count, " << what;
            if (expectedUsed < 0) continue;
            out.resize(count);
            ASSERT_EQ(out, expected) << what;
        }
    }
}
