#include "core/LoadMemoryScope.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HV_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HV_SANITIZED_ALLOCATOR 1
#endif

namespace {

int g_depth = 0;

#if defined(__GLIBC__)
// The allocator's own defaults, restored when the last scope ends.
constexpr int kDefaultMmapMax = 65536;
constexpr int kDefaultTrimThreshold = 128 * 1024;
constexpr int kKeepEverything = 0x7fffffff;
// Room the heap is grown by at once, in address space only: pages are made
// when first touched, two megabytes at a time where the system allows.
constexpr size_t kLargePageRoom = size_t(512) << 20;
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

// Grows the heap by a block and frees it again (it stays, as the free top),
// asking for large pages over it, so the loads that follow fault a large
// page at a time instead of 512 small ones.
// (A sanitizer's allocator places blocks its own way: nothing to gain.)
void growWithLargePages() {
#if defined(MADV_HUGEPAGE) && !defined(HV_SANITIZED_ALLOCATOR)
    for (size_t room = kLargePageRoom; room >= (size_t(32) << 20); room /= 2) {
        void* block = std::malloc(room);
        if (!block) continue;
        const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + room) & ~(kLargePage - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        std::free(block);
        return;
    }
#endif
}
#endif

}  // namespace

LoadMemoryScope::LoadMemoryScope() {
    if (g_depth++ > 0) return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);  // a heap that runs out still falls back to a mapping
    mallopt(M_TRIM_THRESHOLD, kKeepEverything);
    growWithLargePages();
#endif
}

LoadMemoryScope::~LoadMemoryScope() {
    if (--g_depth > 0) return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, kDefaultMmapMax);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    malloc_trim(0);
#endif
}

int LoadMemoryScope::depth() { return g_depth; }

bool LoadMemoryScope::allocatorTakesSettings() {
#if defined(__GLIBC__) && !defined(HV_SANITIZED_ALLOCATOR)
    return true;
#else
    return false;
#endif
}
