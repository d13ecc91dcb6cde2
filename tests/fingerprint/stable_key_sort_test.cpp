// The radix sort the matcher uses must order exactly as std::stable_sort with
// the matcher's predicates, equal keys included.
#include "stable_key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "matcher.h"

using namespace brindle::fingerprint;

namespace {

TEST(StableKeySort, MatchesStableSortWithThePredicates) {
    std::mt19937_64 rng(7);
    // Sizes on both sides of the small-list cut-over; few distinct keys so that
    // stability shows, and keys with high bits set and negative values.
    for (const std::size_t n : {0u, 1u, 200u, 255u, 256u, 5000u, 70000u}) {
        std::vector<par> landmarks(n);
        std::vector<rezultPair> pairs(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t spread = (i % 3 == 0) ? 0xFFFF'FFFF'0000'0000ull : 0;
            landmarks[i] = par{i, spread | (rng() % 97)};
            pairs[i] = rezultPair{static_cast<std::int32_t>(rng() % 50) - 25,
                                  static_cast<std::int32_t>(rng() % 41) - 20 + ((i % 5 == 0) ? INT32_MIN / 2 : 0),
                                  static_cast<std::int32_t>(i)};
        }

        std::vector<par> byHash = landmarks;
        stableSortByKey(byHash, [](const par& p) { return p.hash; });
        std::vector<par> expectedByHash = landmarks;
        std::stable_sort(expectedByHash.begin(), expectedByHash.end(), sporedi);
        EXPECT_EQ(byHash, expectedByHash) << n;

        std::vector<rezultPair> byOffset = pairs;
        stableSortByKey(byOffset, [](const rezultPair& p) { return signedKey(p.offset); });
        std::vector<rezultPair> expectedByOffset = pairs;
        std::stable_sort(expectedByOffset.begin(), expectedByOffset.end(), sporedi2offset);
        EXPECT_EQ(byOffset, expectedByOffset) << n;

        std::vector<rezultPair> byTime = pairs;
        stableSortByKey(byTime, [](const rezultPair& p) { return signedKey(p.bigTime); });
        std::vector<rezultPair> expectedByTime = pairs;
        std::stable_sort(expectedByTime.begin(), expectedByTime.end(), sporedi2);
        EXPECT_EQ(byTime, expectedByTime) << n;
    }
}

}  // namespace
