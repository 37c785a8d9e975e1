#include "scene/StripBuilder.h"

#include <algorithm>

#include "core/ErrorLog.h"
#include "scene/Geometry.h"

namespace {

// Fills the next free slot; once all three are taken the third is overwritten.
void addSlot(int32_t (&slots)[3], int& filled, int32_t value) {
    slots[filled < 3 ? filled++ : 2] = value;
}

// Sorts a short range (most vertex buckets hold a handful of entries).
void sortSmall(uint64_t* first, uint64_t* last) {
    if (last - first > 16) {
        std::sort(first, last);
        return;
    }
    for (uint64_t* i = first + 1; i < last; ++i) {
        const uint64_t x = *i;
        uint64_t* j = i;
        for (; j > first && j[-1] > x; --j) *j = j[-1];
        *j = x;
    }
}

}  // namespace

StripBuilder::StripBuilder(const int32_t* indices, int triangleCount) {
    logMessage(g_errorLog, "minstripsize: %d", kMinStripSize);
    logMessage(g_errorLog, "maxstripsize: %d", kMaxStripSize);
    const size_t n = triangleCount > 0 ? size_t(triangleCount) : 0;
    triangles.resize(n);
    used.assign(n, 0);
    buildAdjacency(indices);
    buildSuccessors();
    buildBounds();
    buildStrips();
    for (size_t t = 0; t < n; ++t) {
        if (!used[t]) rest.insert(rest.end(), triangles[t].v, triangles[t].v + 3);
    }
    cutAndOrder();
}

void StripBuilder::numberVertices(const int32_t* indices, size_t count) {
    if (count == 0) return;
    const auto [lo, hi] = std::minmax_element(indices, indices + count);
    vertexBase = *lo;
    vertexCount = int64_t(*hi) - *lo + 1;
    if (vertexCount <= int64_t(2 * count + 1024)) return;
    // Sparse values: number the distinct ones.
    vertexValues.assign(indices, indices + count);
    std::sort(vertexValues.begin(), vertexValues.end());
    vertexValues.erase(std::unique(vertexValues.begin(), vertexValues.end()), vertexValues.end());
    vertexCount = int64_t(vertexValues.size());
}

int32_t StripBuilder::vertexNumber(int32_t value) const {
    if (vertexValues.empty()) return int32_t(int64_t(value) - vertexBase);
    return int32_t(std::lower_bound(vertexValues.begin(), vertexValues.end(), value) - vertexValues.begin());
}

void StripBuilder::buildAdjacency(const int32_t* indices) {
    // Each triangle edge (corner k to k + 1) is an occurrence 3t + k. An edge
    // is recorded by the first triangle holding its vertex pair (once per
    // occurrence there); a later triangle holding the pair matches every
    // edge recorded for it, and the edge's second triangle is the last one
    // to match. So per occurrence: the pair's first triangle, how often that
    // triangle holds the pair, and the pair's last later triangle.
    const size_t n = triangles.size();
    numberVertices(indices, 3 * n);
    std::vector<int32_t> number(3 * n);
    for (size_t i = 0; i < 3 * n; ++i) number[i] = vertexNumber(indices[i]);
    // Occurrences bucketed by their lower vertex, each as (upper vertex, occurrence).
    std::vector<int32_t> bucketAt(size_t(vertexCount) + 1, 0);
    for (size_t t = 0; t < n; ++t) {
        for (size_t k = 0; k < 3; ++k) ++bucketAt[size_t(std::min(number[3 * t + k], number[3 * t + (k + 1) % 3])) + 1];
    }
    for (size_t v = 0; v < size_t(vertexCount); ++v) bucketAt[v + 1] += bucketAt[v];
    std::vector<uint64_t> bucket(3 * n);
    {
        std::vector<int32_t> fill(bucketAt.begin(), bucketAt.end() - 1);
        for (size_t t = 0; t < n; ++t) {
            for (size_t k = 0; k < 3; ++k) {
                const int32_t a = number[3 * t + k], b = number[3 * t + (k + 1) % 3];
                bucket[size_t(fill[size_t(std::min(a, b))]++)] = (uint64_t(uint32_t(std::max(a, b))) << 32) | (3 * t + k);
            }
        }
    }
    std::vector<int32_t> firstOf(3 * n), lastOf(3 * n);
    std::vector<uint8_t> repeats(3 * n);
    for (size_t v = 0; v < size_t(vertexCount); ++v) {
        uint64_t* begin = bucket.data() + bucketAt[v];
        uint64_t* end = bucket.data() + bucketAt[v + 1];
        sortSmall(begin, end);
        for (uint64_t* run = begin; run < end;) {
            uint64_t* runEnd = run + 1;
            while (runEnd < end && (*runEnd >> 32) == (*run >> 32)) ++runEnd;
            const int32_t first = int32_t(uint32_t(*run) / 3), last = int32_t(uint32_t(runEnd[-1]) / 3);
            uint8_t inFirst = 0;
            while (run + inFirst < runEnd && int32_t(uint32_t(run[inFirst]) / 3) == first) ++inFirst;
            for (; run < runEnd; ++run) {
                const size_t occurrence = uint32_t(*run);
                firstOf[occurrence] = first;
                lastOf[occurrence] = last == first ? -1 : last;
                repeats[occurrence] = inFirst;
            }
        }
    }
    // Slots in the order the edges reach the triangle: matched edges by
    // corner, then its own new ones. Across a matched edge lies its first
    // triangle, across a new one its second.
    for (size_t t = 0; t < n; ++t) {
        Triangle& tri = triangles[t];
        for (size_t k = 0; k < 3; ++k) tri.v[k] = indices[3 * t + k];
        int filled = 0;
        tri.across[0] = tri.across[1] = tri.across[2] = -1;
        for (size_t k = 0; k < 3; ++k) {
            const size_t occurrence = 3 * t + k;
            if (firstOf[occurrence] == int32_t(t)) continue;
            for (int r = 0; r < repeats[occurrence]; ++r) addSlot(tri.across, filled, firstOf[occurrence]);
        }
        for (size_t k = 0; k < 3; ++k) {
            const size_t occurrence = 3 * t + k;
            if (firstOf[occurrence] == int32_t(t)) addSlot(tri.across, filled, lastOf[occurrence]);
        }
    }
}

namespace {

// The directed edge a walk needs after entering corner q of v at step:
// after an odd length (last, second-to-last), after an even one
// (second-to-last, last); the tail is (v[q+1], v[q+2]) after an odd step and
// (v[q], v[q+2]) after an even one.
void neededEdge(const int32_t* v, int q, int step, int32_t& a, int32_t& b) {
    if (step & 1) {
        a = v[(q + 2) % 3];
        b = v[(q + 1) % 3];
    } else {
        a = v[q];
        b = v[(q + 2) % 3];
    }
}

int fittingCorner(const int32_t* c, int32_t a, int32_t b) {
    for (int q = 0; q < 3; ++q) {
        if (c[q] == a && c[(q + 1) % 3] == b) return q;
    }
    return -1;
}

}  // namespace

void StripBuilder::buildSuccessors() {
    states.assign(triangles.size() * 3, State{{-1, -1}, 0, 0, 0, 0, 0, 0, 0});
    for (size_t t = 0; t < triangles.size(); ++t) {
        const Triangle& tri = triangles[t];
        for (int q = 0; q < 3; ++q) {
            State& state = states[3 * t + size_t(q)];
            for (int parity = 0; parity < 2; ++parity) {
                int32_t a, b;
                neededEdge(tri.v, q, parity, a, b);
                for (int32_t candidate : tri.across) {
                    if (candidate < 0) continue;
                    const int corner = fittingCorner(triangles[size_t(candidate)].v, a, b);
                    if (corner < 0) continue;
                    if (state.next[parity] < 0) {
                        state.next[parity] = candidate * 3 + corner;
                    } else {
                        state.moreFitting |= uint8_t(1 << parity);
                    }
                }
            }
        }
    }
}

int32_t StripBuilder::nextState(int32_t key, int step) const {
    const State& state = states[size_t(key)];
    const int32_t first = state.next[step & 1];
    if (first < 0 || !used[size_t(first / 3)]) return first;
    if (!(state.moreFitting & (1 << (step & 1)))) return -1;
    // The first fitting candidate is taken: look for an unused one after it.
    const Triangle& tri = triangles[size_t(key / 3)];
    int32_t a, b;
    neededEdge(tri.v, key % 3, step, a, b);
    for (int32_t candidate : tri.across) {
        if (candidate < 0 || used[size_t(candidate)]) continue;
        const int corner = fittingCorner(triangles[size_t(candidate)].v, a, b);
        if (corner >= 0) return candidate * 3 + corner;
    }
    return -1;
}

void StripBuilder::buildBounds() {
    // The longest chain of first fitting successors from each state and
    // parity, unbounded where another candidate fits too or the chain
    // closes a loop. A walk follows its chain until a used triangle stops
    // it, so its length is at most 3 plus the chain from its start.
    constexpr int32_t kUnknown = -1, kOpen = -2;
    std::vector<int32_t> chain(states.size() * 2, kUnknown);  // per state * 2 + parity
    std::vector<int32_t> path;
    for (size_t first = 0; first < chain.size(); ++first) {
        int32_t node = int32_t(first);
        while (node >= 0 && chain[size_t(node)] == kUnknown) {
            chain[size_t(node)] = kOpen;
            path.push_back(node);
            const State& state = states[size_t(node / 2)];
            const int parity = node % 2;
            const int32_t next = state.next[parity];
            node = next < 0 || (state.moreFitting & (1 << parity)) ? -1 : next * 2 + (1 - parity);
        }
        int32_t length = node < 0 ? -1 : chain[size_t(node)];
        if (length == kOpen) length = kUnboundedWalk;  // a loop
        while (!path.empty()) {
            const int32_t at = path.back();
            path.pop_back();
            const State& state = states[size_t(at / 2)];
            const int parity = at % 2;
            if (state.moreFitting & (1 << parity)) {
                length = kUnboundedWalk;
            } else if (state.next[parity] < 0) {
                length = 0;
            } else if (length != kUnboundedWalk) {
                length = length + 1;
            }
            chain[size_t(at)] = length;
        }
    }
    boundAfter.assign(states.size() + 1, 0);
    for (size_t key = states.size(); key-- > 0;) {
        const int32_t length = chain[2 * key + 1];
        const int32_t bound = length == kUnboundedWalk ? kUnboundedWalk : length + 3;
        boundAfter[key] = std::max(boundAfter[key + 1], bound);
    }
}

void StripBuilder::cutAndOrder() {
    constexpr int kStep = kMaxStripSize - 2;
    for (const std::vector<int32_t>& strip : strips) {
        const int length = int(strip.size());
        const int count = (length - 3) / kStep + 1;
        for (int j = 0; j < count; ++j) {
            const int start = j * kStep;
            const int size = std::min(kMaxStripSize, length - start);
            if (size <= 2) continue;
            pieces.emplace_back(strip.begin() + start, strip.begin() + start + size);
        }
    }
    if (pieces.empty()) return;
    logMessage(g_errorLog, "%s", "");
    logMessage(g_errorLog, "Reordering Strips");
    logMessage(g_errorLog, "=================");
    // Distinct vertex numbers of every piece, and the pieces of every vertex.
    std::vector<int32_t> distinct, distinctAt(pieces.size() + 1, 0);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const size_t from = distinct.size();
        for (int32_t v : pieces[p]) distinct.push_back(vertexNumber(v));
        std::sort(distinct.begin() + ptrdiff_t(from), distinct.end());
        distinct.erase(std::unique(distinct.begin() + ptrdiff_t(from), distinct.end()), distinct.end());
        distinctAt[p + 1] = int32_t(distinct.size());
    }
    std::vector<int32_t> piecesAt(size_t(vertexCount) + 1, 0), piecesOf(distinct.size());
    for (int32_t v : distinct) ++piecesAt[size_t(v) + 1];
    for (size_t v = 0; v < size_t(vertexCount); ++v) piecesAt[v + 1] += piecesAt[v];
    {
        std::vector<int32_t> fill(piecesAt.begin(), piecesAt.end() - 1);
        for (size_t p = 0; p < pieces.size(); ++p) {
            for (int32_t k = distinctAt[p]; k < distinctAt[p + 1]; ++k) piecesOf[size_t(fill[size_t(distinct[size_t(k)])]++)] = int32_t(p);
        }
    }
    std::vector<uint8_t> placed(pieces.size(), 0);
    std::vector<int32_t> shared(pieces.size(), 0);
    std::vector<int32_t> counted;
    size_t firstFree = 0;
    order.push_back(0);
    placed[0] = 1;
    for (size_t position = 1; position < pieces.size(); ++position) {
        const int32_t lastPiece = order.back();
        for (int32_t k = distinctAt[size_t(lastPiece)]; k < distinctAt[size_t(lastPiece) + 1]; ++k) {
            const int32_t v = distinct[size_t(k)];
            for (int32_t at = piecesAt[size_t(v)]; at < piecesAt[size_t(v) + 1]; ++at) {
                const int32_t p = piecesOf[size_t(at)];
                if (placed[size_t(p)]) continue;
                if (shared[size_t(p)]++ == 0) counted.push_back(p);
            }
        }
        while (placed[firstFree]) ++firstFree;
        int32_t best = int32_t(firstFree);
        int32_t bestShared = 0;
        for (int32_t p : counted) {
            if (shared[size_t(p)] > bestShared || (shared[size_t(p)] == bestShared && p < best)) {
                best = p;
                bestShared = shared[size_t(p)];
            }
        }
        for (int32_t p : counted) shared[size_t(p)] = 0;
        counted.clear();
        placed[size_t(best)] = 1;
        order.push_back(best);
        logMessage(g_errorLog, "Strip %d: %d %d shared Vertices", int(position), best, bestShared);
    }
}

void StripBuilder::appendCommands(std::vector<int32_t>& out) const {
    for (int i = 0; i < pieceCount(); ++i) {
        const std::vector<int32_t>& p = piece(i);
        logMessage(g_errorLog, "Adding Strip: %d", int(p.size()));
        if (p.size() <= 2) continue;
        out.insert(out.end(), {kOpDrawTriangleStrip, int32_t(p.size())});
        out.insert(out.end(), p.begin(), p.end());
    }
    if (rest.size() > 2) {
        out.insert(out.end(), {kOpDrawTriangleList, int32_t(rest.size())});
        out.insert(out.end(), rest.begin(), rest.end());
        logMessage(g_errorLog, "Adding List: %d", int(rest.size()));
    }
}
