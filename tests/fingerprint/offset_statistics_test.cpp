// Candidate offsets and the spacing figure on small hand-made pair lists.
#include "offset_statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace brindle::fingerprint;

namespace {

// Pairs with the given offsets (in order) and bigTimes 1, 2, 3, ...
std::vector<rezultPair> withOffsets(const std::vector<std::int32_t>& offsets) {
    std::vector<rezultPair> pairs;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        pairs.push_back(rezultPair{static_cast<std::int32_t>(i + 1), offsets[i], 0});
    }
    return pairs;
}

std::vector<std::int32_t> offsetsOf(const std::vector<rezultPair>& pairs) {
    std::vector<std::int32_t> offsets;
    for (const rezultPair& p : pairs) offsets.push_back(p.offset);
    return offsets;
}

struct CandidateCase {
    const char* name;
    std::vector<std::int32_t> offsets;
    std::vector<std::int32_t> expected;
};

TEST(MostFrequentNumbers, RunsOrderedByLengthAndKeptApartByMagnitude) {
    const std::vector<CandidateCase> cases = {
        {"third too close in magnitude to the second", {-7, -7, -7, 3, 3, 12, 12, 12, 12}, {12, -7}},
        {"equal runs: the earlier wins", {4, 4, 9, 9}, {4, 9}},
        {"runs of one never win", {5, 6, 7}, {}},
        {"leading zero run counts one more and is not output", {0, 0, 0, 8, 8}, {8}},
        {"trailing zero run is never evaluated", {-9, -9, 0, 0, 0}, {-9}},
        {"sign does not separate candidates", {-20, -20, -20, 20, 20, 40, 40}, {-20, 40}},
        {"three candidates", {-30, -30, -30, -30, 10, 10, 10, 50, 50}, {-30, 10, 50}},
        {"empty list", {}, {}},
        {"extreme offsets are 1 apart in magnitude", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MIN}},
    };
    for (const CandidateCase& c : cases) {
        EXPECT_EQ(offsetsOf(mostfrequentnumbers(withOffsets(c.offsets))), c.expected) << c.name;
    }
}

TEST(MostFrequentNumbers, CandidateIsTheFirstRecordOfItsRun) {
    std::vector<rezultPair> pairs = {{70, 6, 1}, {71, 6, 2}, {50, 19, 3}, {51, 19, 4}, {52, 19, 5}};
    const auto candidates = mostfrequentnumbers(pairs);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], (rezultPair{50, 19, 3}));
    EXPECT_EQ(candidates[1], (rezultPair{70, 6, 1}));

    // A run whose first record lies at time 0 is not proposed.
    pairs[2].bigTime = 0;
    EXPECT_EQ(offsetsOf(mostfrequentnumbers(pairs)), std::vector<std::int32_t>{6});
}

TEST(VarianceNew, SquaredGapsOverExaminedPairs) {
    // Every pair carries the offset and the walk ends at the list's end after
    // p + 1 pairs: sum p, result p / (p + 2).
    EXPECT_DOUBLE_EQ(varianceNew(withOffsets({7, 7, 7, 7, 7}), 7, 0, 100), static_cast<double>(4.0f / 6.0f));
    // No pair carries it: (k − i)² / (k − i + 2).
    EXPECT_DOUBLE_EQ(varianceNew(withOffsets({1, 2, 3, 4, 5}), 7, 0, 100), static_cast<double>(16.0f / 6.0f));
    // Window from the first bigTime ≥ 2 to the first ≥ 5 (index 4), which is
    // itself examined: gaps 1 → 1 (0), 1 → 3 (4), 3 → 4 (1), 4 → stop (0).
    EXPECT_DOUBLE_EQ(varianceNew(withOffsets({7, 7, 3, 7, 7, 7}), 7, 2, 5), static_cast<double>(5.0f / 5.0f));
    // Nothing at or after the start, or nothing at all.
    EXPECT_EQ(varianceNew(withOffsets({7, 7}), 7, 3, 10), 200000.0);
    EXPECT_EQ(varianceNew({}, 7, 0, 10), 200000.0);
}

TEST(VarianceNew, LongGapsDoNotWrap) {
    // 100001 pairs without the offset: the one gap squared is 10^10, far past
    // what 32 bits hold; the figure must stay that gap squared over k − i + 2.
    const std::vector<rezultPair> pairs = withOffsets(std::vector<std::int32_t>(100001, 1));
    const double v = varianceNew(pairs, 5, 0, 1 << 30);
    EXPECT_GT(v, 0.0);
    EXPECT_DOUBLE_EQ(v, static_cast<double>(1e10f / 100002.0f));
}

}  // namespace
