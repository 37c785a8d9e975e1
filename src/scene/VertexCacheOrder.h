// VertexCacheOrder: reorders a triangle list for a vertex cache of 16
// entries. Each step emits, of the triangles not yet emitted, the one whose
// corners match the most cache entries (an entry counts once when it equals
// any corner), the first in list order on a tie; the cache then drops the
// entries equal to its corners, keeps its last 13 and appends the three
// corners. So the first triangle emitted is always the list's first.
//
// Only triangles that share a vertex with the cache can score above 0, so a
// step looks at the triangles of the (at most 16) cached vertices instead of
// the whole list; with no such triangle left the first one not yet emitted
// is taken. Cost: linear in the list times the vertex valence.
#pragma once

#include <cstdint>

class VertexCacheOrder {
public:
    static constexpr int kCacheSize = 16;

    // Writes the triangleCount triangles of indices in cache order to out
    // (3 x triangleCount integers, not overlapping indices).
    static void reorder(const int32_t* indices, int triangleCount, int32_t* out);
};
