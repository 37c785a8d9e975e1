#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/RowWidener.h"

// Every kind this processor runs gives the plain result, at every row length
// around its step sizes, on and off store alignment, with and without the
// stores that bypass the cache, and writes nothing past the row.
TEST(RowWidener, EveryKindGivesThePlainWords) {
    std::mt19937 rng(5);
    for (RowWidener::Kind kind :
         {RowWidener::Kind::kScalar, RowWidener::Kind::kShuffle4, RowWidener::Kind::kShuffle8}) {
        if (!RowWidener::runs(kind)) continue;  // the processor lacks it; the others cover what runs here
        for (int n = 0; n <= 70; ++n) {
            for (int offset = 0; offset < 8; ++offset) {
                for (bool bypass : {false, true}) {
                    std::vector<uint8_t> from(size_t(n) * 3 + RowWidener::kReadPast);
                    for (uint8_t& b : from) b = uint8_t(rng());
                    std::vector<uint32_t> to(size_t(n) + 16, 0xDEADBEEFu);
                    RowWidener::widen(kind, from.data(), to.data() + offset, n, bypass);
                    RowWidener::finishBypass();
                    for (int x = 0; x < n + 16 - offset; ++x) {
                        uint32_t want = 0xDEADBEEFu;
                        if (x < n) {
                            const uint8_t* p = from.data() + 3 * x;
                            want = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                        }
                        ASSERT_EQ(to[size_t(offset + x)], want)
                            << int(kind) << " n " << n << " offset " << offset << " bypass " << bypass << " x " << x;
                    }
                    for (int x = 0; x < offset; ++x) ASSERT_EQ(to[size_t(x)], 0xDEADBEEFu);
                }
            }
        }
    }
    EXPECT_TRUE(RowWidener::runs(RowWidener::fastest()));
}
