#include "scene/StripBuilder.h"

#include <algorithm>
#include <unordered_map>

#include "core/ErrorLog.h"
#include "scene/Geometry.h"

namespace {

uint64_t undirectedKey(int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

void addSlot(int32_t (&slots)[3], int32_t edge) {
    for (int32_t& s : slots) {
        if (s == -1) {
            s = edge;
            return;
        }
    }
    slots[2] = edge;
}

}  // namespace

StripBuilder::StripBuilder(const int32_t* indices, int triangleCount) {
    logMessage(g_errorLog, "minstripsize: %d", kMinStripSize);
    logMessage(g_errorLog, "maxstripsize: %d", kMaxStripSize);
    const size_t n = triangleCount > 0 ? size_t(triangleCount) : 0;
    triangles.resize(n);
    for (size_t t = 0; t < n; ++t) {
        for (int c = 0; c < 3; ++c) triangles[t].v[c] = indices[3 * t + size_t(c)];
    }
    used.assign(n, 0);
    markStamp.assign(n * 3, 0);
    markStep.assign(n * 3, 0);
    buildAdjacency();
    buildStrips();
    for (size_t t = 0; t < n; ++t) {
        if (!used[t]) rest.insert(rest.end(), triangles[t].v, triangles[t].v + 3);
    }
    cutAndOrder();
}

void StripBuilder::buildAdjacency() {
    // Edges with the same vertex pair, chained in id order.
    std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> chains;  // key -> first, last edge
    std::vector<int32_t> nextSame;
    chains.reserve(triangles.size() * 2);
    edgeList.reserve(triangles.size() * 2);
    for (size_t t = 0; t < triangles.size(); ++t) {
        Triangle& tri = triangles[t];
        bool matched[3] = {false, false, false};
        for (int k = 0; k < 3; ++k) {
            const auto found = chains.find(undirectedKey(tri.v[k], tri.v[(k + 1) % 3]));
            if (found == chains.end()) continue;
            for (int32_t e = found->second.first; e >= 0; e = nextSame[size_t(e)]) {
                edgeList[size_t(e)].second = int32_t(t);
                addSlot(tri.edges, e);
                matched[k] = true;
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (matched[k]) continue;
            const int32_t a = tri.v[k], b = tri.v[(k + 1) % 3];
            const int32_t e = int32_t(edgeList.size());
            edgeList.push_back({a, b, int32_t(t), -1});
            nextSame.push_back(-1);
            addSlot(tri.edges, e);
            auto [it, added] = chains.try_emplace(undirectedKey(a, b), e, e);
            if (!added) {
                nextSame[size_t(it->second.second)] = e;
                it->second.second = e;
            }
        }
    }
}

bool StripBuilder::marked(int32_t t, int corner, int step) {
    const size_t at = size_t(t) * 3 + size_t(corner);
    if (markStamp[at] == stamp && markStep[at] >= step) return true;
    markStamp[at] = stamp;
    markStep[at] = step;
    return false;
}

int32_t StripBuilder::nextTriangle(int32_t current, int32_t last1, int32_t last0, int length, bool anyUsed,
                                   int& corner) const {
    // Odd length: (last, second-to-last); even: (second-to-last, last).
    const int32_t needA = (length & 1) ? last0 : last1;
    const int32_t needB = (length & 1) ? last1 : last0;
    for (int32_t e : triangles[size_t(current)].edges) {
        if (e < 0) continue;
        const Edge& edge = edgeList[size_t(e)];
        int32_t candidate = edge.first;
        if (candidate == -1 || candidate == current) candidate = edge.second;
        if (candidate == -1 || candidate == current || (!anyUsed && used[size_t(candidate)])) continue;
        const int32_t* c = triangles[size_t(candidate)].v;
        for (int q = 0; q < 3; ++q) {
            if (c[q] == needA && c[(q + 1) % 3] == needB) {
                corner = q;
                return candidate;
            }
        }
    }
    return -1;
}

int StripBuilder::walk(int32_t t, int corner, Walk mode, std::vector<int32_t>* strip) {
    const bool trial = mode != Walk::Commit;
    const bool marks = mode == Walk::Marked;
    if (marks && marked(t, corner, 3)) return 0;
    const int32_t* v = triangles[size_t(t)].v;
    int32_t last2 = v[corner], last1 = v[(corner + 1) % 3], last0 = v[(corner + 2) % 3];  // older to newer
    if (strip) strip->insert(strip->end(), {last2, last1, last0});
    used[size_t(t)] = 1;
    if (trial) touched.push_back(t);
    int length = 3;
    int32_t current = t;
    for (;;) {
        int nextCorner = 0;
        const int32_t next = nextTriangle(current, last1, last0, length, false, nextCorner);
        if (next < 0) break;
        if (marks && marked(next, nextCorner, length + 1)) {
            length = 0;
            break;
        }
        const int32_t third = triangles[size_t(next)].v[(nextCorner + 2) % 3];
        if (strip) strip->push_back(third);
        used[size_t(next)] = 1;
        if (trial) touched.push_back(next);
        last2 = last1;
        last1 = last0;
        last0 = third;
        ++length;
        current = next;
    }
    if (trial) {
        for (int32_t u : touched) used[size_t(u)] = 0;
        touched.clear();
    }
    return length;
}

bool StripBuilder::ambiguous() const {
    // A step is ambiguous when two different neighbours hold the edge it needs:
    // which one a walk takes then depends on which are used.
    for (int32_t t = 0; t < int32_t(triangles.size()); ++t) {
        const int32_t* v = triangles[size_t(t)].v;
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                if (a == b) continue;
                int32_t found = -1;
                for (int32_t e : triangles[size_t(t)].edges) {
                    if (e < 0) continue;
                    const Edge& edge = edgeList[size_t(e)];
                    int32_t candidate = edge.first;
                    if (candidate == -1 || candidate == t) candidate = edge.second;
                    if (candidate == -1 || candidate == t || candidate == found) continue;
                    const int32_t* c = triangles[size_t(candidate)].v;
                    for (int q = 0; q < 3; ++q) {
                        if (c[q] != v[a] || c[(q + 1) % 3] != v[b]) continue;
                        if (found >= 0) return true;
                        found = candidate;
                        break;
                    }
                }
            }
        }
    }
    return false;
}

std::vector<int32_t> StripBuilder::chainBounds() const {
    // Walk states (triangle, corner, length parity) form a functional graph
    // when no step is ambiguous. bound = triangles on the chain from a state
    // (a cycle counts its length once), an upper bound of any walk through it.
    const size_t states = triangles.size() * 6;
    auto tailOf = [&](size_t s, int32_t& last1, int32_t& last0) {
        const int32_t* v = triangles[s / 6].v;
        const int q = int(s / 2 % 3);
        last1 = (s & 1) ? v[(q + 1) % 3] : v[q];
        last0 = v[(q + 2) % 3];
    };
    std::vector<int32_t> succ(states, -1);
    for (size_t s = 0; s < states; ++s) {
        int32_t last1, last0;
        tailOf(s, last1, last0);
        const int length = (s & 1) ? 3 : 4;
        int corner = 0;
        const int32_t next = nextTriangle(int32_t(s / 6), last1, last0, length, true, corner);
        if (next >= 0) succ[s] = int32_t((size_t(next) * 3 + size_t(corner)) * 2 + size_t((length + 1) & 1));
    }
    std::vector<int32_t> bound(states, 0);  // 0: not known yet
    std::vector<int32_t> onStack(states, -1);
    std::vector<int32_t> stack;
    for (size_t s0 = 0; s0 < states; ++s0) {
        if (bound[s0]) continue;
        int32_t s = int32_t(s0);
        while (s >= 0 && !bound[size_t(s)] && onStack[size_t(s)] < 0) {
            onStack[size_t(s)] = int32_t(stack.size());
            stack.push_back(s);
            s = succ[size_t(s)];
        }
        if (s >= 0 && !bound[size_t(s)]) {  // closed a cycle
            const size_t from = size_t(onStack[size_t(s)]);
            const int32_t cycle = int32_t(stack.size() - from);
            for (size_t k = from; k < stack.size(); ++k) bound[size_t(stack[k])] = cycle;
            stack.resize(from);
        }
        while (!stack.empty()) {
            const int32_t top = stack.back();
            stack.pop_back();
            const int32_t after = succ[size_t(top)];
            bound[size_t(top)] = after >= 0 ? std::min(bound[size_t(after)] + 1, int32_t(triangles.size())) : 1;
        }
    }
    std::vector<int32_t> starts(triangles.size() * 3);
    for (size_t st = 0; st < starts.size(); ++st) starts[st] = 2 + bound[st * 2 + 1];
    return starts;
}

int32_t StripBuilder::nextUnused(int32_t t) {
    // skip[t] leads to an unused triangle at or after t (path halving).
    const int32_t n = int32_t(triangles.size());
    while (t < n && used[size_t(t)]) {
        const int32_t s = skip[size_t(t)];
        if (s < n && used[size_t(s)]) skip[size_t(t)] = skip[size_t(s)];
        t = s;
    }
    return t;
}

int StripBuilder::search(int32_t& bestTriangle, int& bestCorner) {
    ++stamp;
    int best = 0;
    for (int32_t t = nextUnused(0); t < int32_t(triangles.size()); t = nextUnused(t + 1)) {
        for (int corner = 0; corner < 3; ++corner) {
            const int length = walk(t, corner, Walk::Marked, nullptr);
            if (length > best) {
                best = length;
                bestTriangle = t;
                bestCorner = corner;
            }
        }
    }
    return best;
}

void StripBuilder::buildStrips() {
    const size_t n = triangles.size();
    skip.resize(n);
    for (size_t t = 0; t < n; ++t) skip[t] = int32_t(t + 1);
    if (!ambiguous()) {
        buildStripsLazily();
        return;
    }
    for (;;) {
        int32_t bestTriangle = -1;
        int bestCorner = 0;
        if (search(bestTriangle, bestCorner) < kMinStripSize) break;
        ++stamp;
        strips.emplace_back();
        walk(bestTriangle, bestCorner, Walk::Commit, &strips.back());
    }
}

void StripBuilder::buildStripsLazily() {
    struct Entry {
        int32_t length, triangle, corner;
        // Heap order: longer first, then earlier triangle, then lower corner.
        bool operator<(const Entry& o) const {
            if (length != o.length) return length < o.length;
            if (triangle != o.triangle) return triangle > o.triangle;
            return corner > o.corner;
        }
    };
    const std::vector<int32_t> bounds = chainBounds();
    std::vector<Entry> heap;
    heap.reserve(bounds.size());
    for (size_t st = 0; st < bounds.size(); ++st) {
        if (bounds[st] >= kMinStripSize) heap.push_back({bounds[st], int32_t(st / 3), int32_t(st % 3)});
    }
    std::make_heap(heap.begin(), heap.end());
    std::vector<Entry> aside;
    for (;;) {
        // The search replays its marked walks in start order only as far as
        // needed: a start is walked once its bound is exact and the best
        // reported length so far is below it. Starts not replayed lie after
        // every replayed one and walk at most their bound, so they can no
        // longer win once the heap's top bound is not above the best.
        ++stamp;
        int32_t cursorTriangle = nextUnused(0);
        int cursorCorner = 0;
        int best = 0;
        int32_t bestTriangle = -1;
        int bestCorner = 0;
        auto replayThrough = [&](int32_t t, int corner) {
            while (cursorTriangle < t || (cursorTriangle == t && cursorCorner <= corner)) {
                const int length = walk(cursorTriangle, cursorCorner, Walk::Marked, nullptr);
                if (length > best) {
                    best = length;
                    bestTriangle = cursorTriangle;
                    bestCorner = cursorCorner;
                }
                if (++cursorCorner == 3) {
                    cursorCorner = 0;
                    cursorTriangle = nextUnused(cursorTriangle + 1);
                }
            }
        };
        while (!heap.empty() && heap.front().length > best) {
            std::pop_heap(heap.begin(), heap.end());
            const Entry e = heap.back();
            heap.pop_back();
            if (used[size_t(e.triangle)]) continue;
            if (e.triangle < cursorTriangle || (e.triangle == cursorTriangle && e.corner < cursorCorner)) {
                aside.push_back(e);  // replayed already
                continue;
            }
            const int length = walk(e.triangle, e.corner, Walk::Unmarked, nullptr);
            if (length == e.length) {
                replayThrough(e.triangle, e.corner);
                aside.push_back(e);
            } else if (length >= kMinStripSize) {
                heap.push_back({length, e.triangle, e.corner});
                std::push_heap(heap.begin(), heap.end());
            }
        }
        for (const Entry& e : aside) {
            heap.push_back(e);
            std::push_heap(heap.begin(), heap.end());
        }
        aside.clear();
        if (best < kMinStripSize) break;
        ++stamp;
        strips.emplace_back();
        walk(bestTriangle, bestCorner, Walk::Commit, &strips.back());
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
    // Distinct vertices of every piece, and the pieces of every vertex.
    std::vector<std::vector<int32_t>> distinct(pieces.size());
    std::unordered_map<int32_t, std::vector<int32_t>> piecesOf;
    for (size_t p = 0; p < pieces.size(); ++p) {
        distinct[p] = pieces[p];
        std::sort(distinct[p].begin(), distinct[p].end());
        distinct[p].erase(std::unique(distinct[p].begin(), distinct[p].end()), distinct[p].end());
        for (int32_t v : distinct[p]) piecesOf[v].push_back(int32_t(p));
    }
    std::vector<uint8_t> placed(pieces.size(), 0);
    std::vector<int32_t> shared(pieces.size(), 0);
    std::vector<int32_t> counted;
    size_t firstFree = 0;
    order.push_back(0);
    placed[0] = 1;
    for (size_t position = 1; position < pieces.size(); ++position) {
        const int32_t lastPiece = order.back();
        for (int32_t v : distinct[size_t(lastPiece)]) {
            for (int32_t p : piecesOf[v]) {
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
