// RowWidener: turns a row of three-byte pixels into four-byte words with the
// bytes kept in order and the fourth byte 0 (alpha 0 for a decoder's RGB or
// BGR output). With `bypass`, whole aligned pieces of the row go to memory
// past the cache, for pictures larger than it; the caller ends such a run of
// rows with a store fence (finishBypass). The shuffling kinds read up to 8
// bytes past the row's last pixel, which must be readable.
#pragma once

#include <cstdint>

class RowWidener {
public:
    enum class Kind {
        kScalar,    // a pixel a step
        kShuffle4,  // four pixels a step with one byte shuffle (SSSE3)
        kShuffle8,  // eight pixels a step (AVX2)
    };
    static constexpr int kReadPast = 8;

    // The fastest kind this processor runs.
    static Kind fastest();
    // Whether this processor runs kind.
    static bool runs(Kind kind);
    static void widen(Kind kind, const uint8_t* from, uint32_t* to, int n, bool bypass);
    // Orders the bypassing stores before what follows.
    static void finishBypass();
};
