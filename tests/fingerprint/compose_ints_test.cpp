#include <gtest/gtest.h>

#include "compose_ints.h"

using namespace brindle::fingerprint;

TEST(ComposeInts, PacksDecimally) {
    struct Case {
        std::uint64_t f1, f2, d, hash;
    };
    const Case cases[] = {
        {12, 40, 7, 401200007},
        {191, 161, 62, 1629100062},
        {0, 0, 1, 1},
        {191, 191, 62, 1929100062},  // the largest the landmark core can form
        {100, 0, 5, 10000005},       // overlapping scales: equal to (0, 1, 5)
        {0, 1, 5, 10000005},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(composeints::composeInts(c.f1, c.f2, c.d), c.hash) << c.f1 << " " << c.f2 << " " << c.d;
    }
}

TEST(ComposeInts, OneToOneWithinTheLandmarkRanges) {
    // Every (f1, f2, d) the landmark core can form: bins 0..191 at most 30
    // apart, distances 1..62. No two may share a hash word.
    std::vector<std::uint64_t> hashes;
    for (std::uint64_t f1 = 0; f1 < 192; ++f1) {
        for (std::uint64_t f2 = (f1 < 30 ? 0 : f1 - 30); f2 < 192 && f2 <= f1 + 30; ++f2) {
            for (std::uint64_t d = 1; d <= 62; ++d) hashes.push_back(composeints::composeInts(f1, f2, d));
        }
    }
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
    EXPECT_LT(hashes.back(), std::uint64_t{1} << 31);
}
