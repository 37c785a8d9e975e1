/*
 * Widens rows of three-byte pixels into 32-bit words in one of three ways: a scalar loop, a
 * four-pixel SSSE3 shuffle or an eight-pixel AVX2 shuffle. The two shuffle kinds are built only on
 * x86, and each finishes the row's leftover pixels with the scalar loop. A caller picks a kind
 * with fastest or runs, passes it to widen for each row, and calls finishBypass after a run of
 * bypassing rows.
 */
#include "render/RowWidener.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HV_ROW_SHUFFLES 1
#endif

namespace {

void widenScalar(const uint8_t* __restrict from, uint32_t* __restrict to, int n) {
    // Bytes 0, 1 and 2 land in bits 0 to 23 in the same order; bits 24 to 31 stay 0.
    for (int x = 0; x < n; ++x, from += 3) to[x] = uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16;
}

#if defined(HV_ROW_SHUFFLES)
[[gnu::target("ssse3")]] void widenShuffle4(const uint8_t* __restrict from, uint32_t* __restrict to, int n,
                                            bool bypass) {
    // Mask bytes with the high bit set (-128) give zero, so each three-byte group gains a zero
    // fourth byte; the 16-byte load uses 12 pixel bytes and reads 4 past them.
    const __m128i order = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    int x = 0;
    if (bypass) {
        // This counts the pixels written one at a time until to reaches the 16-byte boundary the
        // streaming store needs: with to % 16 == 8, (16 - 8) % 16 / 4 = 2. A row shorter than that
        // skips the bypass.
        const int head = static_cast<int>((16 - reinterpret_cast<uintptr_t>(to) % 16) % 16 / 4);
        if (head <= n) {
            widenScalar(from, to, head);
            for (x = head; x + 4 <= n; x += 4) {
                const __m128i twelve = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * x));
                _mm_stream_si128(reinterpret_cast<__m128i*>(to + x), _mm_shuffle_epi8(twelve, order));
            }
        }
    }
    // After a bypass run x is within three pixels of n, so this loop does nothing and only the
    // tail remains.
    for (; x + 4 <= n; x += 4) {
        const __m128i twelve = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_shuffle_epi8(twelve, order));
    }
    widenScalar(from + 3 * x, to + x, n - x);
}

// The 24 bytes of eight pixels split over the two halves, then shuffled.
[[gnu::target("avx2")]] void widenShuffle8(const uint8_t* __restrict from, uint32_t* __restrict to, int n,
                                           bool bypass) {
    // Dwords 0 to 2 (pixels 0 to 3) go to the low lane and dwords 3 to 5 (pixels 4 to 7) to the
    // high lane, each followed by a filler dword, because the byte shuffle cannot cross lanes.
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i order = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128,  //
                                           0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    int x = 0;
    if (bypass) {
        const int head = static_cast<int>((32 - reinterpret_cast<uintptr_t>(to) % 32) % 32 / 4);
        if (head <= n) {
            widenScalar(from, to, head);
            for (x = head; x + 8 <= n; x += 8) {
                const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 3 * x));
                const __m256i spread = _mm256_permutevar8x32_epi32(bytes, halves);
                _mm256_stream_si256(reinterpret_cast<__m256i*>(to + x), _mm256_shuffle_epi8(spread, order));
            }
        }
    }
    for (; x + 8 <= n; x += 8) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 3 * x));
        const __m256i spread = _mm256_permutevar8x32_epi32(bytes, halves);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_shuffle_epi8(spread, order));
    }
    widenScalar(from + 3 * x, to + x, n - x);
}
#endif

}  // namespace

bool RowWidener::runs(Kind kind) {
    switch (kind) {
        case Kind::kScalar:
            return true;
#if defined(HV_ROW_SHUFFLES)
        case Kind::kShuffle4:
            return __builtin_cpu_supports("ssse3");
        case Kind::kShuffle8:
            return __builtin_cpu_supports("avx2");
#endif
        default:
            return false;
    }
}

RowWidener::Kind RowWidener::fastest() {
    if (runs(Kind::kShuffle8)) return Kind::kShuffle8;
    if (runs(Kind::kShuffle4)) return Kind::kShuffle4;
    return Kind::kScalar;
}

void RowWidener::widen(Kind kind, const uint8_t* from, uint32_t* to, int n, bool bypass) {
    switch (kind) {
#if defined(HV_ROW_SHUFFLES)
        case Kind::kShuffle8:
            widenShuffle8(from, to, n, bypass);
            return;
        case Kind::kShuffle4:
            widenShuffle4(from, to, n, bypass);
            return;
#endif
        // The scalar kind, and any kind on a build without the shuffles, takes the scalar loop.
        default:
            widenScalar(from, to, n);
            return;
    }
}

void RowWidener::finishBypass() {
#if defined(HV_ROW_SHUFFLES)
    // Orders the non-temporal stores before later stores; a no-op off x86.
    _mm_sfence();
#endif
}
