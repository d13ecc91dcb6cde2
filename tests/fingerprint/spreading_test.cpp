/*
 * Checks how local maxima are picked, spread into an envelope and padded, using small vectors
 * worked out by hand and one slower rebuild of the same envelope. The path runs from loc_max,
 * which keeps peaks and lists their indices, through a Gaussian skirt scaled by each peak, to the
 * larger value per bin. The randomised test walks that path step by step with the small functions
 * and wants Spread2 to match it bit for bit. Two comparison helpers serve the tests: one is strict
 * about the sign of zero and NaN bits, the other is not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "spreading.h"

using namespace brindle::fingerprint;

namespace {

Eigen::VectorXf vec(std::initializer_list<float> values) {
    Eigen::VectorXf v(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (float x : values) v[i++] = x;
    return v;
}

// Bitwise equality, NaN included.
void expectSameBits(const Eigen::VectorXf& a, const Eigen::VectorXf& b) {
    // ASSERT_EQ leaves only this helper, not the calling test. That is enough to keep the loop
    // from reading past the shorter vector.
    ASSERT_EQ(a.size(), b.size());
    for (Eigen::Index i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0) << "entry " << i << ": " << a[i] << " vs " << b[i];
    }
}

// Equality, with NaN equal to NaN (and -0 to 0).
void expectSame(const Eigen::VectorXf& a, const Eigen::VectorXf& b) {
    ASSERT_EQ(a.size(), b.size());
    for (Eigen::Index i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))) << "entry " << i << ": " << a[i] << " vs " << b[i];
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// An entry keeps its value if it is not below its left neighbour and is above its right one;
// otherwise it becomes 0. In {2, 2, 1}, index 0 fails against its equal right neighbour and index
// 1 passes.
TEST(LocMax, KeepsStrictDropsOnTheRightAndListsNonZero) {
    struct Case {
        Eigen::VectorXf x, y;
        std::vector<std::int32_t> listed;
    };
    const Case cases[] = {
        {vec({1, 3, 2}), vec({0, 3, 0}), {1}},
        {vec({3, 1, 2}), vec({3, 0, 0}), {0}},      // first entry counts, last never
        {vec({2, 2, 1}), vec({0, 2, 0}), {1}},      // last entry of a plateau
        {vec({1, 2, 3}), vec({0, 0, 0}), {}},
        {vec({0, 0, 0}), vec({0, 0, 0}), {}},
        {vec({0, 5, 0, -1, -3}), vec({0, 5, 0, 0, 0}), {1}},
        {vec({-2, -1, -3}), vec({0, -1, 0}), {1}},  // negative maxima survive
        {vec({1, 0, 1, 0}), vec({1, 0, 1, 0}), {0, 2}},
        {vec({1, kNaN, 0}), vec({1, kNaN, 0}), {0, 1}},  // a NaN fails every test but is listed
    };
    for (const Case& c : cases) {
        // A new list for each row, since loc_max appends and earlier indices would spoil the
        // comparison.
        std::vector<std::int32_t> listed;
        expectSame(loc_max(c.x, &listed), c.y);
        EXPECT_EQ(listed, c.listed);
    }
}

TEST(LocMax, AppendsToTheList) {
    std::vector<std::int32_t> listed{7};
    loc_max(vec({1, 3, 2}), &listed);
    EXPECT_EQ(listed, (std::vector<std::int32_t>{7, 1}));
}

TEST(Spread2, OneMaximumGivesItsScaledSkirt) {
    const float h = 2.5f;
    // Bin 10's skirt ends inside the vector at 129, bin 190's starts inside at 70, and bin 100's
    // is cut at both ends. 190 is the highest usable bin, because the last entry is never a
    // maximum.
    for (int bin : {100, 10, 0, 190}) {
        Eigen::VectorXf x = Eigen::VectorXf::Zero(192);
        x[bin] = h;
        const Eigen::VectorXf y = Spread2(x, 30);
        for (int j = 0; j < 192; ++j) {
            const int d = j - bin;
            float expected = 0.0f;
            if (d >= -120 && d <= 119) {
                const float u = static_cast<float>(d) / 30.0f;
                // The comparison below is exact, so the rounding order matters: divide, square,
                // then scale by h. Writing d * d / 900 instead could change the last bit.
                expected = h * std::exp(-0.5f * (u * u));
            }
            EXPECT_EQ(y[j], expected) << "bin " << bin << " j " << j;
        }
    }
}

TEST(Spread2, SkirtEndsOneBinEarlierOnTheRight) {
    Eigen::VectorXf x = Eigen::VectorXf::Zero(192);
    x[10] = 1.0f;
    const Eigen::VectorXf right = Spread2(x, 30);
    EXPECT_EQ(right[130], 0.0f);
    EXPECT_GT(right[129], 0.0f);
    EXPECT_EQ(right[129], std::exp(-0.5f * ((119.0f / 30.0f) * (119.0f / 30.0f))));

    Eigen::VectorXf y = Eigen::VectorXf::Zero(192);
    y[150] = 1.0f;
    const Eigen::VectorXf left = Spread2(y, 30);
    EXPECT_GT(left[30], 0.0f);  // offset -120 is still in the skirt
    EXPECT_EQ(left[29], 0.0f);
}

TEST(Spread2, NoPositiveMaximumGivesZeros) {
    const Eigen::VectorXf cases[] = {
        Eigen::VectorXf::Zero(192),
        Eigen::VectorXf::Constant(192, -1.0f),
        Eigen::VectorXf::LinSpaced(192, 0.0f, 5.0f),  // rising: the only maximum is the last entry
    };
    for (const auto& x : cases) EXPECT_TRUE((Spread2(x, 30).array() == 0.0f).all());
}

// The envelope built the slow way: each maximum's skirt laid after i zeros,
// padded with zalepi_vec to 2W + L - 1 entries and read from position W.
TEST(Spread2, EqualsTheConcatenatedSkirtsEnvelope) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 20; ++trial) {
        // With E = 7 the skirt has 56 entries and fits inside the 192 bins; with E = 30 it has 240
        // and is longer than the vector.
        const int E = trial % 2 ? 30 : 7;
        const int W = 4 * E;
        const int L = 192;
        Eigen::VectorXf x(L);
        for (int i = 0; i < L; ++i) x[i] = static_cast<float>(rng() % 2000) / 1000.0f - 0.5f;
        std::vector<std::int32_t> maxima;
        const Eigen::VectorXf peaks = loc_max(x, &maxima);
        const Eigen::VectorXf skirt = spreadSkirt(E);
        Eigen::VectorXf expected = Eigen::VectorXf::Zero(L);
        for (const int i : maxima) {
            // The skirt's peak is its entry W, so it lands at i + W and reading from W brings it
            // back to bin i. For E = 7 and i = 10 that is 38 - 28 = 10.
            Eigen::VectorXf placed = zalepi_vec(Eigen::VectorXf::Zero(i), peaks[i] * skirt);
            // The padding is L - 1 - i entries. It cannot go negative, since the largest index
            // loc_max lists is L - 2.
            placed = zalepi_vec(placed, Eigen::VectorXf::Zero(2 * W + L - 1 - placed.size()));
            expected = vask_max_vec(expected, placed.segment(W, L));
        }
        expected = vask_max_zerovec(Eigen::VectorXf::Zero(1), expected);
        expectSameBits(Spread2(x, E), expected);
    }
}

TEST(VaskMax, ElementWise) {
    expectSameBits(vask_max_zerovec(vec({0}), vec({-1, 0, 2})), vec({0, 0, 2}));
    expectSameBits(vask_max_zerovec(vec({1.5f, 9}), vec({1, 2})), vec({1.5f, 2}));  // only z[0] is read
    expectSameBits(vask_max_zerovec(vec({0}), vec({kNaN})), vec({kNaN}));
    expectSameBits(vask_max_vec(vec({1, 5}), vec({3, 5})), vec({3, 5}));
    // Because b wins whenever either side is NaN, swapping the arguments would change this result
    // to {NaN, 2}.
    expectSameBits(vask_max_vec(vec({kNaN, 2}), vec({1, kNaN})), vec({1, kNaN}));  // NaN: b wins
}

TEST(VaskMaxDeathTest, DifferentLengthsEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // other tests may have started worker threads
    // The call runs in a child process that must exit with status 1. Ending by a signal, as
    // abort() does, would fail here.
    EXPECT_EXIT(vask_max_vec(vec({1, 2}), vec({1})), testing::ExitedWithCode(1), "");
}

TEST(ZalepiVec, Concatenates) {
    expectSameBits(zalepi_vec(vec({1, 2}), vec({3})), vec({1, 2, 3}));
    expectSameBits(zalepi_vec(vec({1, 2}), Eigen::VectorXf()), vec({1, 2}));
    expectSameBits(zalepi_vec(Eigen::VectorXf(), vec({3})), vec({3}));
    EXPECT_EQ(zalepi_vec(Eigen::VectorXf(), Eigen::VectorXf()).size(), 0);
}
