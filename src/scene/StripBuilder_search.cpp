// The strip search of StripBuilder: walks, their traces and the readers of
// every state, kept up to date from strip to strip (see StripBuilder.h).
#include "scene/StripBuilder.h"

#include <algorithm>
#include <bit>
#include <functional>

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
        if (states[size_t(start)].result >= kMinStripSize) heap.push_back({states[size_t(start)].result, start});
    }
    std::make_heap(heap.begin(), heap.end());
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
