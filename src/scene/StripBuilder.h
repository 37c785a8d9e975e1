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
// Cost: edge adjacency is hashed (linear). When no step of a walk has two
// fitting neighbours (checked once), a walk follows a fixed chain of states
// and can only shorten as triangles get used, so each start keeps an upper
// bound of its length (its chain length at first, its last walked length
// later) in a heap ordered like the search. A search pops the top, re-walks
// it without marks until its bound is exact, and then replays the marked
// walks in start order up to it; it stops once no bound left beats the best
// length reported so far, which gives the same winner as walking every start
// while replaying only the starts before the deciding one. Mark cuts that
// the lengths alone do not predict (a state entered with the other parity,
// or a walk cut short by its own path) only make the replay reach further.
// Meshes with an ambiguous step walk every start in every search.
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
    enum class Walk { Marked, Unmarked, Commit };
    // A walk from (t, corner). Trial walks undo their used flags (marked ones
    // honour and set the search marks); committed walks append to strip.
    int walk(int32_t t, int corner, Walk mode, std::vector<int32_t>* strip);
    bool marked(int32_t t, int corner, int step);
    // The first fitting candidate after current for a tail ending (last1,
    // last0) at length; used triangles are skipped unless anyUsed.
    int32_t nextTriangle(int32_t current, int32_t last1, int32_t last0, int length, bool anyUsed, int& corner) const;
    bool ambiguous() const;
    // Per start (t, corner): 3 + the triangles its chain can still add.
    std::vector<int32_t> chainBounds() const;
    int32_t nextUnused(int32_t t);
    int search(int32_t& bestTriangle, int& bestCorner);
    void buildStrips();
    void buildStripsLazily();
    void cutAndOrder();

    std::vector<Triangle> triangles;
    std::vector<Edge> edgeList;
    std::vector<uint8_t> used;
    std::vector<int32_t> touched;  // triangles a trial walk marked used
    std::vector<int32_t> skip;     // towards the next unused triangle
    std::vector<uint32_t> markStamp;
    std::vector<int32_t> markStep;
    uint32_t stamp = 1;
    std::vector<std::vector<int32_t>> strips;
    std::vector<std::vector<int32_t>> pieces;
    std::vector<int32_t> order;
    std::vector<int32_t> rest;
};
