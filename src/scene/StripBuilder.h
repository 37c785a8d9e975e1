// StripBuilder: rewrites one triangle list (three render-vertex indices per
// triangle) into triangle strips plus a remainder list.
//
// Idea: greedy. Each search tries a walk from every unused triangle and each
// start corner; the longest walk (earliest triangle, then lowest corner, on a
// tie) becomes a strip when it has at least kMinStripSize indices. A walk
// keeps the strip's winding: after an odd number of indices the next triangle
// must hold the directed edge (last, second-to-last), after an even number
// (second-to-last, last). Candidates are the triangles across the current
// triangle's three edge slots, in slot order. Search marks record the step at
// which a walk entered each (triangle, start corner); a walk that enters a
// state some earlier walk of the same search entered at the same or a later
// step reports 0, which keeps a search from walking one continuation twice.
// Strips are cut into pieces of at most kMaxStripSize indices (each starting
// at an even offset, so winding holds) and ordered so that consecutive pieces
// share the most vertices.
//
// Cost. Adjacency: each triangle edge is bucketed by its lower vertex and
// sorted within the bucket, which gives per vertex pair its first triangle
// and its last, all the edge slots need (linear, plus small sorts). Each
// state (triangle, corner) knows its successor for an odd and an even step:
// the first fitting candidate (a walk falls back to a scan only where that
// one is used and another fits too).
//
// The search is kept up to date between strips instead of being redone.
// Every start keeps the trace of its last walk (the states it entered after
// its own, with their steps, and whether it wrote a mark there or was cut),
// and every state keeps its readers, the starts whose traces hold it, sorted
// by start. A start's walk depends only on the used flags of the triangles on
// its trace and on the marks earlier starts wrote on its states; among the
// writers of a state the steps rise with the start, and a start's mark on its
// own state (3) cuts nobody else. After a strip is committed, the starts that
// walked into its triangles are queued, and the starts on them vanish with
// their marks; a start walked again whose trace changed queues only the later
// readers of the changed states whose cut there now flips. Queued starts are
// walked again in start order, so every start before one is settled when it
// is walked. The first search uses plain marks (all earlier starts are
// settled) and then indexes the readers.
//
// Queued starts are walked only as far as the choice needs: up to the best
// walk known (a heap of the results, longest then earliest), and on while the
// longest walk any start from the first queued one on could make beats it.
// That bound is the chain of first fitting successors from each start (a walk
// follows it until a used triangle stops it; unbounded where another
// candidate fits too or the chain loops). So a change that would ripple
// through the rest of the mesh waits until the search reaches it.
//
// Piece order: the distinct vertices of each piece and the pieces of each
// vertex as flat lists, so each step counts shared vertices over the pieces
// touching the last one placed.
//
// Memory: per state a 32-byte record; traces and reader lists (about three
// entries per triangle on a grid, 8 bytes each) live in pools packed when
// full. On the mesh benchmark's grid of 500k triangles per list, the first
// search walks 1.5M starts and the 35.7k strips walk about 0.6M starts again.
// The output is the same as walking every start in every search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class StripBuilder {
public:
    static constexpr int kMinStripSize = 8;
    static constexpr int kMaxStripSize = 64;

    // Builds everything; logs its parameters and results.
    StripBuilder(const int32_t* indices, int triangleCount);

    int pieceCount() const { return static_cast<int>(pieces.size()); }
    // Pieces in emission order.
    const std::vector<int32_t>& piece(int i) const { return pieces[static_cast<size_t>(order[static_cast<size_t>(i)])]; }
    const std::vector<int32_t>& remainder() const { return rest; }
    // Appends DrawTriangleStrip per piece and a DrawTriangleList of the remainder.
    void appendCommands(std::vector<int32_t>& out) const;

private:
    struct Triangle {
        int32_t v[3];
        int32_t across[3];  // the triangle across each edge slot, -1 for none
    };

    // Dense numbers for the vertex values (their offset from the lowest, or
    // their rank when the values are sparse).
    void numberVertices(const int32_t* indices, size_t count);
    int32_t vertexNumber(int32_t value) const;
    void buildAdjacency(const int32_t* indices);
    void buildSuccessors();
    static constexpr int32_t kUnboundedWalk = INT32_MAX;
    // boundAfter from the chains of successors.
    void buildBounds();
    enum class Walk { Traced, Commit };
    // A walk from start (triangle * 3 + corner). Traced walks undo their used
    // flags, read the marks of the starts before `tracing` and record their
    // trace; committed walks append to strip and keep their triangles in touched.
    int walk(int32_t start, Walk mode, std::vector<int32_t>* strip);
    // Records the step of the trace; true when an earlier start's mark cuts it.
    bool cut(int32_t key, int step);
    // The state after key at step (an odd or even length), -1 for none.
    int32_t nextState(int32_t key, int step) const;
    // Walks start again; when its trace changed, queues the later starts
    // whose walks the changed marks now decide differently. True when its
    // length changed.
    bool retrace(int32_t start);
    void buildStrips();
    void cutAndOrder();

    // Per state (triangle * 3 + corner), which is also the start of the
    // walk beginning there: its successors, its walk and its readers (the
    // starts whose traces hold it, sorted by start, in a block of the pool).
    struct State {
        int32_t next[2];     // by parity of the step: the first fitting state, -1 for none
        int32_t traceAt;     // the walk's trace in tracePool
        int32_t traceLength;
        int32_t result;      // the walk's length, 0 when cut
        int32_t readersAt;   // in readerPool (during the first search: the state's mark)
        int32_t readerCount;
        uint8_t moreFitting; // bit per parity: another candidate fits too
        uint8_t queued;
    };
    struct Reader {
        Reader() {}  // left unset: pool room is filled before it is read
        Reader(int32_t start, int32_t stepWrites) : start(start), stepWrites(stepWrites) {}
        int32_t start;
        int32_t stepWrites;  // step * 2, plus 1 when the start wrote its mark here (0 where it was cut)
    };
    struct Step {
        Step() {}
        Step(int32_t key, int32_t stepWrites) : key(key), stepWrites(stepWrites) {}
        int32_t key;
        int32_t stepWrites;  // as in Reader
        bool operator==(const Step&) const = default;
    };
    // A start's own state, entered at step 3, is not kept in its trace or
    // among the state's readers: its mark of 3 cuts no other walk (they enter
    // at step 4 or later), and the start wrote it unless its walk was cut at
    // once (or its triangle is used).
    static bool writesOwnMark(const State& state) { return state.result > 0 || state.traceLength > 0; }
    void addReader(int32_t key, Reader reader);
    void removeReader(int32_t key, int32_t start);
    // The highest mark a start before `before` wrote on key.
    int32_t earlierMark(int32_t key, int32_t before) const;
    // Queues the starts after `after` reading key whose cut there no longer
    // matches the marks before them (or all of them when all is set).
    void recheckReaders(int32_t key, int32_t after, bool all);
    // Queues reader when it reads after `after` and its cut no longer matches mark
    // (or always when all is set); then adds its own mark to mark.
    void recheck(const Reader& reader, int32_t after, bool all, int32_t& mark);
    void queueStart(int32_t start);
    // Packs the live blocks into a pool with room for extra more.
    void packReaders(size_t extra);
    // Stores the trace of start (none after its triangle is used).
    void setTrace(int32_t start, const Step* steps, size_t length);
    void packTraces(size_t extra);
    // Reader lists from the traces of the first search.
    void indexReaders();

    std::vector<Triangle> triangles;
    int64_t vertexBase = 0, vertexCount = 0;
    std::vector<int32_t> vertexValues;           // sorted distinct values when sparse, else empty
    std::vector<State> states;
    std::vector<uint8_t> used;                   // per triangle
    std::vector<int32_t> touched;                // triangles the current walk marked used
    std::vector<Step> tracePool;                 // every start's trace, end to end
    size_t traceLive = 0;
    std::vector<Reader> readerPool;
    std::vector<Step> trace;                     // of the walk being traced
    int32_t tracing = 0;                         // its start
    bool firstSearch = false;                    // walking every start in order: marks are plain
    std::vector<int32_t> queue;                  // min-heap of starts to walk again
    std::vector<int32_t> boundAfter;             // per start: the longest any walk from it or a later start can be
    std::vector<std::vector<int32_t>> strips;
    std::vector<std::vector<int32_t>> pieces;
    std::vector<int32_t> order;
    std::vector<int32_t> rest;
};
