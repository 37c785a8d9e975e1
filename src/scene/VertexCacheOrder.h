// VertexCacheOrder: reorders a triangle list for a vertex cache of 16
// entries. Each step emits, of the triangles not yet emitted, the one whose
// corners match the most cache entries (an entry counts once when it equals
// any corner), the first in list order on a tie; the cache then drops the
// entries equal to its corners, keeps its last 13 and appends the three
// corners. So the first triangle emitted is always the list's first.
//
// Only triangles that share a vertex with the cache can score above 0. Scores
// are kept up to date as the cache changes: a step adjusts the triangles of
// the few vertices whose count in the cache changed (those that entered and
// those that fell out) and picks the best of the short list of triangles
// scoring above 0; with none left the first triangle not yet emitted is
// taken. Cost: linear in the list times the vertex valence.
#pragma once

#include <cstdint>

class VertexCacheOrder {
public:
    static constexpr int kCacheSize = 16;

    // Writes the triangleCount triangles of indices in cache order to out
    // (3 x triangleCount integers, not overlapping indices).
    static void reorder(const int32_t* indices, int triangleCount, int32_t* out);
};
