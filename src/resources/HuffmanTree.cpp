#include "resources/HuffmanTree.h"

#include <algorithm>

namespace {

// Heap order: the top is the node of smallest weight, the highest index among
// equal weights.
struct Candidate {
    uint32_t weight;
    int index;
};

bool isTakenLater(const Candidate& a, const Candidate& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.index < b.index;
}

}  // namespace

bool HuffmanTree::build(const uint8_t* symbols, const uint32_t* weights, int count) {
    leaves = 0;
    nodesUsed = 0;
    if (count < kMinLeaves || count > kMaxLeaves) return false;

    Candidate heap[kMaxLeaves];
    for (int i = 0; i < count; ++i) {
        nodes[i] = Node{weights[i], i * 256, {-1, -1}, symbols[i]};
        heap[i] = Candidate{weights[i], i};
    }
    int heapSize = count;
    std::make_heap(heap, heap + heapSize, isTakenLater);
    int next = count;
    while (heapSize > 1) {
        std::pop_heap(heap, heap + heapSize--, isTakenLater);
        const int smallest = heap[heapSize].index;
        std::pop_heap(heap, heap + heapSize--, isTakenLater);
        const int second = heap[heapSize].index;
        const int zero = nodes[smallest].key < nodes[second].key ? smallest : second;
        const int one = zero == smallest ? second : smallest;
        Node& joined = nodes[next];
        joined.weight = nodes[zero].weight + nodes[one].weight;
        joined.key = (nodes[zero].key + nodes[one].key) >> 1;
        joined.child[0] = static_cast<int16_t>(zero);
        joined.child[1] = static_cast<int16_t>(one);
        joined.symbol = 0;
        heap[heapSize++] = Candidate{joined.weight, next};
        std::push_heap(heap, heap + heapSize, isTakenLater);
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
