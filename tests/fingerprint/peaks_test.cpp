/*
 * Rebuilds a block's landmark list from three direct final_sredi calls and compares it with what
 * getPeaks_CPP returns. The map keyed by hash gives both properties of the expected list: one
 * landmark per hash, and ascending hash order. Silence covers the case in which all three analyses
 * come back without landmarks.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "landmark_core.h"
#include "peaks.h"
#include "test_signal.h"

using namespace brindle::fingerprint;

// The block's list is the three analyses joined, one landmark per hash word:
// the first of each hash word in joining order (shift 0, 32, 64, then row order).
TEST(GetPeaks, KeepsTheFirstOfEachHashInJoiningOrder) {
    for (std::size_t n : {80000u, 8001u, 23456u}) {
        const auto x = testsignal::asFloats(testsignal::toneBursts(n, 2));
        const std::int32_t offset = 160000;
        std::ostringstream out;
        const std::vector<par> peaks = getPeaks_CPP(x.data(), static_cast<std::int64_t>(n), 0.989f, offset, 31.0f,
                                                    63.0f, out);

        std::map<std::uint64_t, std::uint64_t> firstTime;
        std::size_t joined = 0;
        std::ostringstream ignored;
        for (std::int32_t shift : {0, 32, 64}) {
            const LandmarkTable t = final_sredi(SampleView(x.data(), static_cast<Eigen::Index>(n)),
                                                static_cast<std::int64_t>(n), 0.989f, 31.0f, 63.0f, shift, offset,
                                                ignored);
            // emplace leaves an existing key alone, so a hash seen at time 900 with shift 0 and
            // again at 901 with shift 32 keeps 900. Assigning through the index operator would
            // keep the last one instead.
            for (Eigen::Index r = 0; r < t.rows(); ++r) firstTime.emplace(t(r, 1), t(r, 0));
            joined += static_cast<std::size_t>(t.rows());
        }
        ASSERT_FALSE(firstTime.empty()) << n;
        // Fewer distinct hashes than rows means repeats did occur, so the first-wins rule is put
        // to the test.
        EXPECT_LT(firstTime.size(), joined) << "the three analyses share landmarks";
        std::vector<par> expected;
        for (const auto& [hash, time] : firstTime) expected.push_back(par{time, hash});
        EXPECT_EQ(peaks, expected) << n;

        const std::string s = std::to_string(n);
        const std::string startEnd = " START final_sredi:" + s + "\n END final_sredi:" + s + "\n";
        EXPECT_EQ(out.str(), startEnd + startEnd + startEnd);
    }
}

TEST(GetPeaks, SilenceGivesNothing) {
    const std::vector<float> x(80000, 0.0f);
    std::ostringstream out;
    EXPECT_TRUE(getPeaks_CPP(x.data(), 80000, 0.989f, 0, 31.0f, 63.0f, out).empty());
    EXPECT_EQ(out.str(), " START final_sredi:80000\n START final_sredi:80000\n START final_sredi:80000\n");
}
