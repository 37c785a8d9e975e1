#include "core/LoadMemoryScope.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

int g_depth = 0;

#if defined(__GLIBC__)
// The allocator's own defaults, restored when the last scope ends.
constexpr int kDefaultMmapMax = 65536;
constexpr int kDefaultTrimThreshold = 128 * 1024;
constexpr int kKeepEverything = 0x7fffffff;
#endif

}  // namespace

LoadMemoryScope::LoadMemoryScope() {
    if (g_depth++ > 0) return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);  // a heap that runs out still falls back to a mapping
    mallopt(M_TRIM_THRESHOLD, kKeepEverything);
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
