#include "scene/StripBuilder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>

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

int32_t StripBuilder::earlierMark(int32_t key, int32_t before) const {
    const State& state = states[size_t(key)];
    const Reader* r = readerPool.data() + state.readersAt;
    int32_t mark = 0;
    for (int32_t i = 0; i < state.readerCount && r[i].start < before; ++i) {
        if (r[i].stepWrites & 1) mark = std::max(mark, r[i].stepWrites >> 1);
    }
    return mark;
}

bool StripBuilder::cut(int32_t key, int step) {
    bool isCut;
    if (!firstSearch) {
        isCut = earlierMark(key, tracing) >= step;
    } else {
        // Every trace so far is of an earlier start: a plain mark will do,
        // kept where the state's reader block goes later.
        State& state = states[size_t(key)];
        isCut = state.readersAt >= step;
        if (!isCut) state.readersAt = step;
        if (step > 3) ++state.readerCount;
    }
    if (step > 3) trace.emplace_back(key, step * 2 + (isCut ? 0 : 1));
    return isCut;
}

int StripBuilder::walk(int32_t start, Walk mode, std::vector<int32_t>* strip) {
    const bool traced = mode == Walk::Traced;
    if (traced && cut(start, 3)) return 0;
    const int32_t t = start / 3, corner = start % 3;
    const int32_t* v = triangles[size_t(t)].v;
    if (strip) strip->insert(strip->end(), {v[corner], v[(corner + 1) % 3], v[(corner + 2) % 3]});
    used[size_t(t)] = 1;
    touched.push_back(t);
    int length = 3;
    for (int32_t key = start;;) {
        const int32_t next = nextState(key, length);
        if (next < 0) break;
        if (traced && cut(next, length + 1)) {
            length = 0;
            break;
        }
        const int32_t nextTriangle = next / 3;
        if (strip) strip->push_back(triangles[size_t(nextTriangle)].v[(next % 3 + 2) % 3]);
        used[size_t(nextTriangle)] = 1;
        touched.push_back(nextTriangle);
        ++length;
        key = next;
    }
    if (traced) {
        for (int32_t u : touched) used[size_t(u)] = 0;
        touched.clear();
    }
    return length;
}

namespace {

// Room of a reader block holding count readers.
int32_t blockRoom(int32_t count) {
    return count == 0 ? 0 : std::max<int32_t>(2, int32_t(std::bit_ceil(uint32_t(count))));
}

}  // namespace

void StripBuilder::addReader(int32_t key, Reader reader) {
    State* state = &states[size_t(key)];
    if (state->readerCount == blockRoom(state->readerCount)) {
        // Full: the block moves to the end of the pool with twice the room.
        const size_t room = size_t(blockRoom(state->readerCount + 1));
        if (readerPool.size() + room > readerPool.capacity()) packReaders(room);
        const int32_t at = int32_t(readerPool.size());
        readerPool.resize(readerPool.size() + room);
        std::copy_n(readerPool.begin() + state->readersAt, state->readerCount, readerPool.begin() + at);
        state->readersAt = at;
    }
    Reader* r = readerPool.data() + state->readersAt;
    int32_t i = state->readerCount++;
    for (; i > 0 && r[i - 1].start > reader.start; --i) r[i] = r[i - 1];
    r[i] = reader;
}

void StripBuilder::removeReader(int32_t key, int32_t start) {
    State& state = states[size_t(key)];
    Reader* r = readerPool.data() + state.readersAt;
    int32_t i = 0;
    while (r[i].start != start) ++i;
    std::copy(r + i + 1, r + state.readerCount, r + i);
    --state.readerCount;
}

void StripBuilder::packReaders(size_t extra) {
    size_t room = 0;
    for (const State& state : states) room += size_t(blockRoom(state.readerCount));
    std::vector<Reader> packed;
    packed.reserve(2 * room + extra + 16);
    for (State& state : states) {
        const int32_t at = int32_t(packed.size());
        packed.insert(packed.end(), readerPool.begin() + state.readersAt,
                      readerPool.begin() + state.readersAt + state.readerCount);
        packed.resize(packed.size() + size_t(blockRoom(state.readerCount) - state.readerCount));
        state.readersAt = at;
    }
    readerPool.swap(packed);
}

void StripBuilder::recheck(const Reader& reader, int32_t after, bool all, int32_t& mark) {
    const int32_t step = reader.stepWrites >> 1;
    const bool writes = reader.stepWrites & 1;
    if (reader.start > after && (all || (mark >= step) == writes)) queueStart(reader.start);
    if (writes) mark = std::max(mark, step);
}

void StripBuilder::queueStart(int32_t start) {
    uint8_t& queued = states[size_t(start)].queued;
    if (queued) return;
    queued = 1;
    queue.push_back(start);
    std::push_heap(queue.begin(), queue.end(), std::greater<>());
}

void StripBuilder::recheckReaders(int32_t key, int32_t after, bool all) {
    const State& state = states[size_t(key)];
    const Reader* r = readerPool.data() + state.readersAt;
    int32_t mark = 0;  // of the starts before the reader
    int32_t i = 0;
    for (; i < state.readerCount; ++i) {
        if (r[i].start > key) break;
        recheck(r[i], after, all, mark);
    }
    // The start of this state is cut there by any mark at all.
    if (key > after && !used[size_t(key / 3)] && (all || (mark > 0) == writesOwnMark(state))) queueStart(key);
    for (; i < state.readerCount; ++i) recheck(r[i], after, all, mark);
}

bool StripBuilder::retrace(int32_t start) {
    trace.clear();
    tracing = start;
    const int length = walk(start, Walk::Traced, nullptr);
    const bool changed = states[size_t(start)].result != length;
    states[size_t(start)].result = length;
    if (firstSearch) {
        setTrace(start, trace.data(), trace.size());
        return changed;
    }
    const Step* old = tracePool.data() + states[size_t(start)].traceAt;
    const size_t oldLength = size_t(states[size_t(start)].traceLength);
    size_t same = 0;
    while (same < oldLength && same < trace.size() && old[same] == trace[same]) ++same;
    if (same == oldLength && same == trace.size()) return changed;
    // The marks change from the first step where the traces differ on.
    for (size_t k = same; k < oldLength; ++k) removeReader(old[k].key, start);
    for (size_t k = same; k < trace.size(); ++k) addReader(trace[k].key, {start, trace[k].stepWrites});
    for (size_t k = same; k < oldLength; ++k) {
        if (old[k].stepWrites & 1) recheckReaders(old[k].key, start, false);
    }
    for (size_t k = same; k < trace.size(); ++k) {
        if (trace[k].stepWrites & 1) recheckReaders(trace[k].key, start, false);
    }
    setTrace(start, trace.data(), trace.size());
    return changed;
}

void StripBuilder::setTrace(int32_t start, const Step* steps, size_t length) {
    State& state = states[size_t(start)];
    traceLive = traceLive - size_t(state.traceLength) + length;
    if (length > size_t(state.traceLength)) {
        // A longer trace moves to the end of the pool.
        state.traceLength = 0;
        if (tracePool.size() + length > tracePool.capacity()) packTraces(length);
        state.traceAt = int32_t(tracePool.size());
        tracePool.insert(tracePool.end(), steps, steps + length);
    } else {
        std::copy(steps, steps + length, tracePool.begin() + state.traceAt);
    }
    state.traceLength = int32_t(length);
}

void StripBuilder::packTraces(size_t extra) {
    std::vector<Step> packed;
    packed.reserve(2 * traceLive + extra + 16);
    for (State& state : states) {
        const auto from = tracePool.begin() + state.traceAt;
        state.traceAt = int32_t(packed.size());
        packed.insert(packed.end(), from, from + state.traceLength);
    }
    tracePool.swap(packed);
}

void StripBuilder::indexReaders() {
    // Counting sort of the trace steps by state; starts come in order, so
    // every list is sorted by start (the first search counted them). Each
    // block gets room for one more.
    size_t at = 0;
    for (State& state : states) {
        state.readersAt = int32_t(at);
        at += size_t(state.readerCount == 0 ? 0 : blockRoom(state.readerCount + 1));
        state.readerCount = 0;
    }
    readerPool.reserve(2 * at + 16);
    readerPool.resize(at);
    for (size_t start = 0; start < states.size(); ++start) {
        const Step* steps = tracePool.data() + states[start].traceAt;
        for (int32_t k = 0; k < states[start].traceLength; ++k) {
            State& state = states[size_t(steps[k].key)];
            readerPool[size_t(state.readersAt + state.readerCount++)] = {int32_t(start), steps[k].stepWrites};
        }
    }
}

void StripBuilder::buildStrips() {
    struct Entry {
        int32_t length, start;
        // Heap order: longer first, then earlier start (triangle, then corner).
        bool operator<(const Entry& o) const { return length != o.length ? length < o.length : start > o.start; }
    };
    const int32_t starts = int32_t(states.size());
    tracePool.reserve(size_t(starts) * 3);
    std::vector<Entry> heap;
    auto offer = [&](int32_t start) {
        const int32_t length = states[size_t(start)].result;
        if (length < kMinStripSize) return;
        heap.push_back({length, start});
        std::push_heap(heap.begin(), heap.end());
    };
    // The first search walks every start in order.
    firstSearch = true;
    for (int32_t start = 0; start < starts; ++start) {
        retrace(start);
        offer(start);
    }
    firstSearch = false;
    indexReaders();
    for (;;) {
        // Walk the queued starts again in start order, but only as far as
        // needed: up to the best walk known, and on while a queued start
        // might still beat it. The rest waits for later searches.
        for (;;) {
            while (!heap.empty() && (used[size_t(heap.front().start / 3)] ||
                                     states[size_t(heap.front().start)].result != heap.front().length)) {
                std::pop_heap(heap.begin(), heap.end());
                heap.pop_back();
            }
            if (queue.empty()) break;
            if (heap.empty() || queue.front() > heap.front().start) {
                // Walking the first queued start again may change any start after it.
                const int32_t toBeat = heap.empty() ? kMinStripSize - 1 : heap.front().length;
                if (boundAfter[size_t(queue.front())] <= toBeat) break;
            }
            std::pop_heap(queue.begin(), queue.end(), std::greater<>());
            const int32_t start = queue.back();
            queue.pop_back();
            states[size_t(start)].queued = 0;
            if (used[size_t(start / 3)]) continue;
            if (retrace(start)) offer(start);
        }
        if (heap.empty()) break;
        const int32_t best = heap.front().start;
        strips.emplace_back();
        touched.clear();
        walk(best, Walk::Commit, &strips.back());
        // The starts on the strip's triangles are gone, with their marks;
        // the starts that walked into them stop earlier now.
        const std::vector<int32_t> gone = std::move(touched);
        touched.clear();
        for (int32_t t : gone) {
            for (int32_t start = t * 3; start < t * 3 + 3; ++start) {
                const Step* old = tracePool.data() + states[size_t(start)].traceAt;
                for (int32_t k = 0; k < states[size_t(start)].traceLength; ++k) removeReader(old[k].key, start);
            }
        }
        for (int32_t t : gone) {
            for (int32_t start = t * 3; start < t * 3 + 3; ++start) {
                const Step* old = tracePool.data() + states[size_t(start)].traceAt;
                for (int32_t k = 0; k < states[size_t(start)].traceLength; ++k) {
                    if (old[k].stepWrites & 1) recheckReaders(old[k].key, start, false);
                }
                setTrace(start, nullptr, 0);
                states[size_t(start)].result = 0;
            }
        }
        for (int32_t t : gone) {
            for (int32_t key = t * 3; key < t * 3 + 3; ++key) recheckReaders(key, -1, true);
        }
    }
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
