#include "scene/VertexCacheOrder.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

void VertexCacheOrder::reorder(const int32_t* indices, int triangleCount, int32_t* out) {
    if (triangleCount <= 0) return;
    const size_t n = size_t(triangleCount);
    // Triangles of each vertex, through a compact vertex numbering.
    // Render-vertex indices are dense from 0: a table; anything else: a hash.
    std::vector<int32_t> corner(n * 3);
    const auto [low, high] = std::minmax_element(indices, indices + n * 3);
    size_t vertices = 0;
    if (*low >= 0 && size_t(*high) < n * 4 + 1024) {
        std::vector<int32_t> slotOf(size_t(*high) + 1, -1);
        for (size_t i = 0; i < n * 3; ++i) {
            int32_t& slot = slotOf[size_t(indices[i])];
            if (slot < 0) slot = int32_t(vertices++);
            corner[i] = slot;
        }
    } else {
        std::unordered_map<int32_t, int32_t> slotOf;
        slotOf.reserve(n * 2);
        for (size_t i = 0; i < n * 3; ++i) {
            corner[i] = slotOf.try_emplace(indices[i], int32_t(slotOf.size())).first->second;
        }
        vertices = slotOf.size();
    }
    std::vector<int32_t> begin(vertices + 1, 0);
    for (size_t t = 0; t < n; ++t) {
        const int32_t* c = &corner[3 * t];
        ++begin[size_t(c[0]) + 1];
        if (c[1] != c[0]) ++begin[size_t(c[1]) + 1];
        if (c[2] != c[0] && c[2] != c[1]) ++begin[size_t(c[2]) + 1];
    }
    for (size_t v = 0; v < vertices; ++v) begin[v + 1] += begin[v];
    std::vector<int32_t> end(begin.begin(), begin.end() - 1);  // live part of each list grows into [begin, end)
    std::vector<int32_t> items(static_cast<size_t>(begin[vertices]));
    for (size_t t = 0; t < n; ++t) {
        const int32_t* c = &corner[3 * t];
        items[size_t(end[size_t(c[0])]++)] = int32_t(t);
        if (c[1] != c[0]) items[size_t(end[size_t(c[1])]++)] = int32_t(t);
        if (c[2] != c[0] && c[2] != c[1]) items[size_t(end[size_t(c[2])]++)] = int32_t(t);
    }

    // Scores are kept up to date: a triangle's score is the sum of the cache
    // counts of its distinct corners, so when a vertex's count in the cache
    // changes, only its own waiting triangles change score. The waiting
    // triangles that score above 0 are kept in a short candidate list.
    std::vector<uint8_t> emitted(n, 0);
    std::vector<uint8_t> listed(n, 0);
    std::vector<int32_t> score(n, 0);
    std::vector<int32_t> candidates;
    std::vector<int32_t> delta(vertices, 0);
    int32_t changed[2 * (kCacheSize + 3)];
    int32_t cache[kCacheSize + 3];
    int32_t next[kCacheSize + 3];
    int cacheSize = 0;
    size_t firstLeft = 0;
    for (size_t step = 0; step < n; ++step) {
        int32_t best = -1;
        int32_t bestScore = 0;
        size_t live = 0;
        for (const int32_t t : candidates) {
            if (emitted[size_t(t)] || score[size_t(t)] <= 0) {
                listed[size_t(t)] = 0;
                continue;
            }
            candidates[live++] = t;
            if (score[size_t(t)] > bestScore || (score[size_t(t)] == bestScore && t < best)) {
                best = t;
                bestScore = score[size_t(t)];
            }
        }
        candidates.resize(live);
        if (best < 0) {
            while (emitted[firstLeft]) ++firstLeft;
            best = int32_t(firstLeft);
        }
        emitted[size_t(best)] = 1;
        const int32_t* c = &corner[3 * size_t(best)];
        for (int k = 0; k < 3; ++k) out[3 * step + size_t(k)] = indices[3 * size_t(best) + size_t(k)];
        // Drop the entries equal to a corner, keep the last 13, append the corners.
        int kept = 0;
        for (int k = 0; k < cacheSize; ++k) {
            if (cache[k] != c[0] && cache[k] != c[1] && cache[k] != c[2]) next[kept++] = cache[k];
        }
        const int drop = kept > kCacheSize - 3 ? kept - (kCacheSize - 3) : 0;
        int nextSize = 0;
        for (int k = drop; k < kept; ++k) next[nextSize++] = next[k];
        for (int k = 0; k < 3; ++k) next[nextSize++] = c[k];
        // Count changes per vertex, then the scores of its waiting triangles.
        int changedCount = 0;
        for (int k = 0; k < cacheSize; ++k) {
            if (delta[size_t(cache[k])]-- == 0) changed[changedCount++] = cache[k];
        }
        for (int k = 0; k < nextSize; ++k) {
            if (delta[size_t(next[k])]++ == 0) changed[changedCount++] = next[k];
        }
        for (int k = 0; k < changedCount; ++k) {
            const size_t v = size_t(changed[k]);
            const int32_t d = delta[v];
            delta[v] = 0;
            if (d == 0) continue;
            int32_t* list = items.data() + begin[v];
            int32_t kept = 0;
            for (int32_t i = 0; i < end[v] - begin[v]; ++i) {
                const int32_t t = list[i];
                if (emitted[size_t(t)]) continue;  // dropped from the list for good
                list[kept++] = t;
                score[size_t(t)] += d;
                if (score[size_t(t)] > 0 && !listed[size_t(t)]) {
                    listed[size_t(t)] = 1;
                    candidates.push_back(t);
                }
            }
            end[v] = begin[v] + kept;
        }
        std::copy(next, next + nextSize, cache);
        cacheSize = nextSize;
    }
}
