// HuffmanTree: the code tree of one Huffman block of a compressed archive
// entry, built from the block's leaves (symbol and weight, in header order).
// The archive decoder and the pack tool's encoder both build it here, so the
// codes they agree on come from one place.
//
// Building rules (they fix every tie, so encoder and decoder get the same
// tree): leaf i has order key i * 256. Repeatedly the two parentless nodes of
// smallest weight are joined, among equal weights the higher index first; the
// one with the smaller order key becomes child 0 (on equal keys, the second
// of the two), and the new node gets the next index, the summed weight and
// the mean of the two keys (shifted right by one). The last node made is the
// root.
//
// The format describes a linear scan over all parentless nodes per join
// (n^2). Here the two smallest by (weight, then higher index) come from two
// queues instead: the leaves sorted once, and the joined nodes, whose weights
// never decrease as they are made. Among joined nodes of equal weight the
// newest is taken first, so a new node goes in front of the equal-weight
// nodes already queued. The pairs, and so the tree, are the same.
#pragma once

#include <cstdint>

class HuffmanTree {
public:
    static constexpr int kMinLeaves = 2;
    static constexpr int kMaxLeaves = 256;
    static constexpr int kMaxNodes = 2 * kMaxLeaves - 1;

    struct Node {
        uint32_t weight;
        int32_t key;       // order key
        int16_t child[2];  // -1 for leaves
        uint8_t symbol;    // leaves only
    };

    // Builds the tree of count leaves. False (and an empty tree) when count is
    // outside kMinLeaves..kMaxLeaves.
    bool build(const uint8_t* symbols, const uint32_t* weights, int count);

    int leafCount() const { return leaves; }
    int nodeCount() const { return nodesUsed; }
    int root() const { return nodesUsed - 1; }
    bool isLeaf(int index) const { return index < leaves; }
    const Node& node(int index) const { return nodes[index]; }

    // The depth of every node (the root has depth 0) into depths[nodeCount()].
    void depthsOf(int* depths) const;

private:
    int leaves = 0;
    int nodesUsed = 0;
    Node nodes[kMaxNodes];
};
