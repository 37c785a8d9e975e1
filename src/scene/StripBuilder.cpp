#include "scene/StripBuilder.h"

#include <algorithm>
#include <functional>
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

template <typename Visit>
void StripBuilder::forReaders(int32_t key, Visit visit) {
    int32_t* link = &firstReader[size_t(key)];
    while (*link >= 0) {
        const int32_t at = *link;
        Reader& r = readerPool[size_t(at)];
        if (r.version != versions[size_t(r.start)]) {
            *link = r.next;
            r.next = freeReader;
            freeReader = at;
            continue;
        }
        visit(r);
        link = &r.next;
    }
}

int32_t StripBuilder::earlierMark(int32_t key, int32_t before) {
    // Marks only grow, so the highest step written is the mark.
    int32_t mark = 0;
    forReaders(key, [&](const Reader& r) {
        if (r.writes && r.start < before) mark = std::max(mark, r.step);
    });
    return mark;
}

bool StripBuilder::marked(int32_t t, int corner, int step) {
    const int32_t key = t * 3 + corner;
    const bool cut = earlierMark(key, tracing) >= step;
    trace.push_back({key, step, !cut});
    return cut;
}

int32_t StripBuilder::nextTriangle(int32_t current, int32_t last1, int32_t last0, int length, int& corner) const {
    // Odd length: (last, second-to-last); even: (second-to-last, last).
    const int32_t needA = (length & 1) ? last0 : last1;
    const int32_t needB = (length & 1) ? last1 : last0;
    for (int32_t e : triangles[size_t(current)].edges) {
        if (e < 0) continue;
        const Edge& edge = edgeList[size_t(e)];
        int32_t candidate = edge.first;
        if (candidate == -1 || candidate == current) candidate = edge.second;
        if (candidate == -1 || candidate == current || used[size_t(candidate)]) continue;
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
    const bool traced = mode == Walk::Traced;
    if (traced && marked(t, corner, 3)) return 0;
    const int32_t* v = triangles[size_t(t)].v;
    int32_t last1 = v[(corner + 1) % 3], last0 = v[(corner + 2) % 3];  // the strip's tail, older first
    if (strip) strip->insert(strip->end(), {v[corner], last1, last0});
    used[size_t(t)] = 1;
    touched.push_back(t);
    int length = 3;
    int32_t current = t;
    for (;;) {
        int nextCorner = 0;
        const int32_t next = nextTriangle(current, last1, last0, length, nextCorner);
        if (next < 0) break;
        if (traced && marked(next, nextCorner, length + 1)) {
            length = 0;
            break;
        }
        const int32_t third = triangles[size_t(next)].v[(nextCorner + 2) % 3];
        if (strip) strip->push_back(third);
        used[size_t(next)] = 1;
        touched.push_back(next);
        last1 = last0;
        last0 = third;
        ++length;
        current = next;
    }
    if (traced) {
        for (int32_t u : touched) used[size_t(u)] = 0;
        touched.clear();
    }
    return length;
}

void StripBuilder::queueReaders(int32_t key, int32_t after) {
    forReaders(key, [&](const Reader& r) {
        if (r.start <= after || queued[size_t(r.start)]) return;
        queued[size_t(r.start)] = 1;
        queue.push_back(r.start);
        std::push_heap(queue.begin(), queue.end(), std::greater<>());
    });
}

void StripBuilder::retrace(int32_t start) {
    trace.clear();
    tracing = start;
    const int length = walk(start / 3, start % 3, Walk::Traced, nullptr);
    const Step* old = tracePool.data() + traceAt[size_t(start)];
    const size_t oldLength = size_t(traceLength[size_t(start)]);
    if (std::equal(trace.begin(), trace.end(), old, old + oldLength)) return;
    // The marks change from the first step where the traces differ on.
    size_t same = 0;
    while (same < oldLength && same < trace.size() && old[same] == trace[same]) ++same;
    for (size_t k = same; k < oldLength; ++k) {
        if (old[k].writes) queueReaders(old[k].key, start);
    }
    for (size_t k = same; k < trace.size(); ++k) {
        if (trace[k].writes) queueReaders(trace[k].key, start);
    }
    const uint32_t version = ++versions[size_t(start)];
    for (const Step& s : trace) {
        int32_t at = freeReader;
        if (at >= 0) {
            freeReader = readerPool[size_t(at)].next;
        } else {
            at = int32_t(readerPool.size());
            readerPool.emplace_back();
        }
        readerPool[size_t(at)] = {start, s.step, version, s.writes, firstReader[size_t(s.key)]};
        firstReader[size_t(s.key)] = at;
    }
    setTrace(start, trace.size());
    std::copy(trace.begin(), trace.end(), tracePool.begin() + traceAt[size_t(start)]);
    results[size_t(start)] = length;
}

void StripBuilder::setTrace(int32_t start, size_t length) {
    // A longer trace moves to the end of the pool; the pool is packed again
    // once more than half of it is dead.
    traceLive = traceLive - size_t(traceLength[size_t(start)]) + length;
    if (length > size_t(traceLength[size_t(start)])) {
        traceAt[size_t(start)] = int32_t(tracePool.size());
        tracePool.resize(tracePool.size() + length);
    }
    traceLength[size_t(start)] = int32_t(length);
    if (tracePool.size() <= 2 * traceLive + 1024) return;
    std::vector<Step> packed;
    packed.reserve(traceLive * 3 / 2);
    for (size_t st = 0; st < traceAt.size(); ++st) {
        const auto from = tracePool.begin() + traceAt[st];
        traceAt[st] = int32_t(packed.size());
        packed.insert(packed.end(), from, from + traceLength[st]);
    }
    tracePool.swap(packed);
}

void StripBuilder::buildStrips() {
    struct Entry {
        int32_t length, start;
        // Heap order: longer first, then earlier start (triangle, then corner).
        bool operator<(const Entry& o) const { return length != o.length ? length < o.length : start > o.start; }
    };
    const size_t starts = triangles.size() * 3;
    traceAt.assign(starts, 0);
    traceLength.assign(starts, 0);
    results.assign(starts, 0);
    versions.assign(starts, 0);
    firstReader.assign(starts, -1);
    queued.assign(starts, 0);
    std::vector<Entry> heap;
    auto offer = [&](int32_t start) {
        if (results[size_t(start)] < kMinStripSize) return;
        heap.push_back({results[size_t(start)], start});
        std::push_heap(heap.begin(), heap.end());
    };
    // The first search walks every start in order.
    for (int32_t start = 0; start < int32_t(starts); ++start) {
        retrace(start);
        offer(start);
    }
    for (;;) {
        while (!heap.empty() && (used[size_t(heap.front().start / 3)] ||
                                 results[size_t(heap.front().start)] != heap.front().length)) {
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
        }
        if (heap.empty()) break;
        const int32_t best = heap.front().start;
        strips.emplace_back();
        touched.clear();
        walk(best / 3, best % 3, Walk::Commit, &strips.back());
        // The starts on the strip's triangles are gone, with their marks;
        // the starts that walked into them stop earlier now.
        const std::vector<int32_t> gone = std::move(touched);
        touched.clear();
        for (int32_t t : gone) {
            for (int corner = 0; corner < 3; ++corner) {
                const int32_t start = t * 3 + corner;
                for (int32_t k = 0; k < traceLength[size_t(start)]; ++k) {
                    const Step& s = tracePool[size_t(traceAt[size_t(start)] + k)];
                    if (s.writes) queueReaders(s.key, start);
                }
                ++versions[size_t(start)];
                setTrace(start, 0);
                results[size_t(start)] = 0;
            }
        }
        for (int32_t t : gone) {
            for (int corner = 0; corner < 3; ++corner) queueReaders(t * 3 + corner, -1);
        }
        while (!queue.empty()) {
            std::pop_heap(queue.begin(), queue.end(), std::greater<>());
            const int32_t start = queue.back();
            queue.pop_back();
            queued[size_t(start)] = 0;
            if (used[size_t(start / 3)]) continue;
            retrace(start);
            offer(start);
        }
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
