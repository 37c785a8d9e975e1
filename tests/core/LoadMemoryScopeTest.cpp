#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>

#include "core/LoadMemoryScope.h"

namespace {

long minorFaults() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Allocates size bytes, writes every page and frees them again.
void touchAndFree(size_t size) {
    char* block = new char[size];
    for (size_t at = 0; at < size; at += 4096) block[at] = 1;
    asm volatile("" : : "r"(block) : "memory");
    delete[] block;
}

}  // namespace

TEST(LoadMemoryScope, ScopesNest) {
    EXPECT_EQ(LoadMemoryScope::depth(), 0);
    {
        const LoadMemoryScope outer;
        {
            const LoadMemoryScope inner;
            EXPECT_EQ(LoadMemoryScope::depth(), 2);
        }
        EXPECT_EQ(LoadMemoryScope::depth(), 1);
    }
    EXPECT_EQ(LoadMemoryScope::depth(), 0);
}

// A block larger than anything the allocator keeps by default (it maps such
// blocks anew each time, a fault per page) is reused inside a scope.
TEST(LoadMemoryScope, FreedBlocksAreReusedWithoutFreshPages) {
    if (!LoadMemoryScope::allocatorTakesSettings()) {
        GTEST_SKIP() << "this allocator does not take the settings the scope makes";
    }
    constexpr size_t kSize = size_t(48) << 20;  // 12288 pages
    const LoadMemoryScope loading;
    touchAndFree(kSize);
    const long before = minorFaults();
    touchAndFree(kSize);
    EXPECT_LT(minorFaults() - before, 256);
}
