/*
 * Builds the code tree in one fixed node array: leaves take indices 0 to count-1 in input order,
 * each join appends one node, and the root ends at index 2*count-2. Two sorted queues, the leaves
 * and the joined nodes, feed the joins through takeSmallest. build must run before the accessors
 * or depthsOf mean anything, and a failed build leaves zero nodes, which depthsOf treats as
 * nothing to do.
 */
#include "resources/HuffmanTree.h"

#include <algorithm>
#include <cstring>

namespace {

// Orders nodes for joining: smaller weight first, then the higher index.
uint64_t orderOf(uint32_t weight, int index) {
    // Weight goes in the high bits and 1023 minus the index in the low ten, so one integer compare
    // orders by weight, then by higher index; indices stay below 511, so they fit. Example: weight
    // 5 at index 3 gives 5120 + 1020 = 6140, while weight 5 at index 4 gives 6139 and is taken
    // first.
    return static_cast<uint64_t>(weight) << 10 | static_cast<uint64_t>(1023 - index);
}

}  // namespace

bool HuffmanTree::build(const uint8_t* symbols, const uint32_t* weights, int count) {
    leaves = 0;
    nodesUsed = 0;
    if (count < kMinLeaves || count > kMaxLeaves) return false;

    uint64_t leafQueue[kMaxLeaves];
    for (int i = 0; i < count; ++i) {
        nodes[i] = Node{weights[i], i * 256, {-1, -1}, symbols[i]};
        leafQueue[i] = orderOf(weights[i], i);
    }
    std::sort(leafQueue, leafQueue + count);
    uint64_t joinedQueue[kMaxLeaves];
    int leafHead = 0, joinedHead = 0, joinedTail = 0;
    auto takeSmallest = [&]() {
        uint64_t taken;
        if (joinedHead == joinedTail || (leafHead < count && leafQueue[leafHead] < joinedQueue[joinedHead])) {
            taken = leafQueue[leafHead++];
        } else {
            taken = joinedQueue[joinedHead++];
        }
        // Strips the weight bits and undoes 1023 - index, giving back the node index.
        return 1023 - static_cast<int>(taken & 1023);
    };

    int next = count;
    // count - 1 joins in all: two leaves make one join, and node 2 is the root.
    while (next < 2 * count - 1) {
        const int smallest = takeSmallest();
        const int second = takeSmallest();
        const int zero = nodes[smallest].key < nodes[second].key ? smallest : second;
        const int one = zero == smallest ? second : smallest;
        Node& joined = nodes[next];
        joined.weight = nodes[zero].weight + nodes[one].weight;
        joined.key = (nodes[zero].key + nodes[one].key) >> 1;
        joined.child[0] = static_cast<int16_t>(zero);
        joined.child[1] = static_cast<int16_t>(one);
        joined.symbol = 0;
        // In front of the queued nodes of the same weight (the newest goes first).
        const uint64_t order = orderOf(joined.weight, next);
        int at = joinedTail;
        while (at > joinedHead && joinedQueue[at - 1] > order) --at;
        std::memmove(joinedQueue + at + 1, joinedQueue + at, static_cast<size_t>(joinedTail - at) * sizeof(uint64_t));
        joinedQueue[at] = order;
        ++joinedTail;
        ++next;
    }
    leaves = count;
    nodesUsed = next;
    return true;
}

void HuffmanTree::depthsOf(int* depths) const {
    if (nodesUsed == 0) return;
    // Children always have lower indices than their parent.
    depths[root()] = 0;
    for (int i = root(); i >= leaves; --i) {
        depths[nodes[i].child[0]] = depths[i] + 1;
        depths[nodes[i].child[1]] = depths[i] + 1;
    }
}
