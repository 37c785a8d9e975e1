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
// Cost: edge adjacency is hashed (linear). The search is kept up to date
// between strips instead of being redone: every start keeps the trace of its
// last walk (the (triangle, corner) states it entered with their steps, and
// whether it wrote a mark there or was cut), and every state keeps the
// starts that read it. A start's result depends only on the used flags of
// the triangles on its trace and on the marks earlier starts wrote on the
// states of its trace, so after a strip is committed only the starts that
// walked into its triangles are walked again, in start order, and a start
// whose marks changed sends the later starts reading those states after
// them. Each search so costs the walks it actually changed; a heap of the
// results (longest, then earliest start) gives the winner. The output is
// the same as walking every start in every search.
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
        int32_t edges[3] = {-1, -1, -1};
    };
    struct Edge {
        int32_t a, b;
        int32_t first, second;
    };

    void buildAdjacency();
    enum class Walk { Traced, Commit };
    // A walk from (t, corner). Traced walks undo their used flags, read the
    // marks of the starts before `tracing` and record their trace; committed
    // walks append to strip and keep their triangles in touched.
    int walk(int32_t t, int corner, Walk mode, std::vector<int32_t>* strip);
    bool marked(int32_t t, int corner, int step);
    // The highest mark a start before `before` wrote on state key.
    int32_t earlierMark(int32_t key, int32_t before);
    // The first unused fitting candidate after current for a tail ending
    // (last1, last0) at length.
    int32_t nextTriangle(int32_t current, int32_t last1, int32_t last0, int length, int& corner) const;
    // Walks start again; when its trace changed, queues the later starts
    // that read the states whose marks changed.
    void retrace(int32_t start);
    void queueReaders(int32_t key, int32_t after);
    // Makes room for a trace of length for start (its steps are then copied in).
    void setTrace(int32_t start, size_t length);
    void buildStrips();
    void cutAndOrder();

    struct Step {
        int32_t key;   // triangle * 3 + corner
        int32_t step;  // 3 for a start's own triangle, then 4, 5, ...
        bool writes;   // false where the walk was cut
        bool operator==(const Step&) const = default;
    };
    struct Reader {
        int32_t start;
        int32_t step;
        uint32_t version;  // stale once the start's trace changes
        bool writes;
        int32_t next;      // the key's next reader, -1 at the end
    };
    // Calls visit on every current reader of key, dropping the stale ones.
    template <typename Visit>
    void forReaders(int32_t key, Visit visit);

    std::vector<Triangle> triangles;
    std::vector<Edge> edgeList;
    std::vector<uint8_t> used;
    std::vector<int32_t> touched;                // triangles the current walk marked used
    std::vector<Step> tracePool;                 // every start's trace, end to end
    std::vector<int32_t> traceAt, traceLength;   // per start (triangle * 3 + corner)
    size_t traceLive = 0;
    std::vector<int32_t> results;                // per start, its walk's length (0 when cut)
    std::vector<uint32_t> versions;              // per start
    std::vector<Reader> readerPool;
    std::vector<int32_t> firstReader;            // per state key, -1 for none
    int32_t freeReader = -1;
    std::vector<Step> trace;                     // of the walk being traced
    int32_t tracing = 0;                         // its start
    std::vector<uint8_t> queued;                 // per start
    std::vector<int32_t> queue;                  // min-heap of starts to walk again
    std::vector<std::vector<int32_t>> strips;
    std::vector<std::vector<int32_t>> pieces;
    std::vector<int32_t> order;
    std::vector<int32_t> rest;
};
