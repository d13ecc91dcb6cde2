/*
 * Checks the steps that turn a block of sound into landmarks, namely the forward pass, the
 * backward pass, the pairing and the driver that runs on raw samples. Two slow literal versions
 * written here serve as references, and the forward and pairing tests demand equal results from
 * them on random and synthetic input. Hand-built surfaces and peak lists pin the rules that random
 * data would rarely hit, such as ties, strict edges and decay rounding. The order of peaks and
 * rows is part of each expected result, since later steps depend on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "compose_ints.h"
#include "landmark_core.h"
#include "spreading.h"
#include "test_signal.h"

using namespace brindle::fingerprint;

namespace {

// Factor applied to the masking threshold once per frame. The expected values below are built from
// it by repeated multiplication, so they carry the same float rounding as the passes.
constexpr float kDecay = 0.989f;

// A spectrogram (192 bins × g frames) that is zero except where set.
Eigen::MatrixXf surface(int g) { return Eigen::MatrixXf::Zero(192, g); }

// Keeps the order of acceptance, so a comparison also checks which peak of a frame was taken
// first.
std::vector<std::pair<int, int>> framesAndBins(const std::vector<Peak>& peaks) {
    std::vector<std::pair<int, int>> out;
    for (const Peak& p : peaks) out.emplace_back(p.frame, p.bin);
    return out;
}

using FB = std::vector<std::pair<int, int>>;

// Landmark formation read literally: every anchor scans the whole kept list.
LandmarkTable plainPairs(const std::vector<KeptPeak>& kept, float df, float dt, std::int32_t offset) {
    const std::size_t m = kept.size();
    std::vector<float> F(m), T(m);
    for (std::size_t c = 0; c < m; ++c) {
        F[c] = static_cast<float>(kept[c].bin);
        T[c] = static_cast<float>(kept[c].frame);
    }
    // The integer division turns a sample offset into whole frames, so 80000 gives 416. The
    // largest 32-bit offset gives 11184810, below 2^24, so adding a frame number in float stays
    // exact.
    const float fo = static_cast<float>(offset / 192);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rows;
    for (std::size_t a = 0; a < m; ++a) {
        const auto timeWord = static_cast<std::uint64_t>(fo + T[a]);
        int count = 0;
        for (std::size_t c = 0; c < m; ++c) {
            // All four bounds are strict. With dt 63 a target lies 1 to 62 frames later, and with
            // df 31 at most 30 bins away; peaks of the anchor's own frame never qualify.
            if (T[a] < T[c] && T[c] < T[a] + dt && F[a] - df < F[c] && F[c] < F[a] + df) {
                ++count;
                // The first 29 targets in list order win. As the list runs from late to early
                // frames, those are the latest ones, not the nearest.
                if (count <= 29) {
                    rows.emplace_back(timeWord, composeints::composeInts(
                                                    static_cast<std::uint64_t>(static_cast<int>(F[a])),
                                                    static_cast<std::uint64_t>(static_cast<int>(F[c])),
                                                    static_cast<std::uint64_t>(static_cast<int>(
                                                        static_cast<float>(static_cast<int>(T[c])) - T[a]))));
                }
            }
        }
    }
    // Fewer than six rows give an empty table. From six on, the last two formed are dropped, so
    // the smallest table that isn't empty has four rows.
    if (rows.size() < 6) return LandmarkTable(0, 2);
    LandmarkTable table(static_cast<Eigen::Index>(rows.size()) - 2, 2);
    for (Eigen::Index r = 0; r < table.rows(); ++r) {
        table(r, 0) = rows[r].first;
        table(r, 1) = rows[r].second;
    }
    return table;
}

// The forward pass read literally, with the vector routines of the masking
// threshold: the oracle of the in-place version.
std::vector<Peak> plainForwardPeaks(const Eigen::MatrixXf& P, float decay) {
    const Eigen::VectorXf skirts = peakSkirtTable();
    // The threshold starts from the per-bin maximum of the first ten frames; the minimum guards
    // surfaces with fewer columns.
    Eigen::VectorXf th = Spread2(P.leftCols(std::min<Eigen::Index>(10, P.cols())).rowwise().maxCoeff(), 30);
    std::vector<Peak> peaks;
    std::vector<std::int32_t> unused;
    for (Eigen::Index i = 0; i < P.cols(); ++i) {
        const Eigen::VectorXf s = P.col(i);
        // Candidates are sought in the excess over the threshold as it stands at the start of the
        // frame, not in the spectrum itself.
        Eigen::VectorXf d = loc_max(vask_max_zerovec(Eigen::VectorXf::Zero(1), s - th), &unused);
        // The top bin is ruled out as a candidate, however strong it is.
        d[191] = 0.0f;
        std::vector<std::pair<float, int>> candidates;
        for (int b = 191; b >= 0; --b) {
            // NaN fails this comparison, so it never reaches the sort, whose ordering it would
            // break.
            if (d[b] > 0.0f) candidates.emplace_back(d[b], b);
        }
        // Largest excess first, and the higher bin first among equals. That is a total order, so
        // the result doesn't depend on how std::sort treats ties.
        std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second > y.second;
        });
        // Of each run of equal excess only the first entry survives, which is the highest bin.
        // This happens before any acceptance, so a lower bin doesn't step in if that one is
        // rejected.
        candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                     [](const auto& x, const auto& y) { return x.first == y.first; }),
                         candidates.end());
        int accepted = 0;
        for (const auto& [excess, p] : candidates) {
            if (accepted == 5) break;
            // Tested again because a stronger peak accepted earlier in this frame may have raised
            // the threshold here. A rejected candidate doesn't count towards the five.
            if (s[p] > th[p]) {
                peaks.push_back({static_cast<std::int32_t>(i), p, s[p]});
                // The table holds one long skirt with its crest at index 191. Starting the slice
                // at 191 - p puts the crest on bin p: bin 0 reads entries 191 to 382, bin 191
                // reads 0 to 191.
                th = vask_max_vec(th, s[p] * skirts.segment(191 - p, 192));
                ++accepted;
            }
        }
        // Runs for every frame, with or without peaks, so a peak's hold on later frames fades with
        // distance alone.
        th *= decay;
    }
    return peaks;
}

}  // namespace

// Compares bytes rather than values, so even a last-bit difference between the table and the
// direct formula fails.
TEST(PeakSkirt, TableEqualsDirectEvaluation) {
    const Eigen::VectorXf table = peakSkirtTable();
    for (int bin = 0; bin < 192; ++bin) {
        const Eigen::VectorXf direct = peakSkirt(bin);
        const Eigen::VectorXf fromTable = table.segment(191 - bin, 192);
        EXPECT_EQ(std::memcmp(direct.data(), fromTable.data(), 192 * sizeof(float)), 0) << "bin " << bin;
    }
    // A crest of exactly 1 means that an accepted peak raises the threshold at its own bin to its
    // own value.
    EXPECT_EQ(peakSkirt(40)[40], 1.0f);
}

// Most cells sit at frame 10 or later, beyond the ten frames that set the starting threshold, so
// that threshold doesn't mask them.
TEST(ForwardPass, AcceptanceRules) {
    struct Case {
        const char* what;
        std::vector<std::tuple<int, int, float>> cells;  // frame, bin, value
        FB expected;
    };
    // A peak of 1.0 at frame 10 is followed by ten decays, after frames 10 to 19, before frame 20
    // is tested. Looping instead of using a power gives the exact float, so the next value up
    // passes and the value itself fails.
    const float afterTenFrames = [] {
        float th = 1.0f;
        for (int i = 0; i < 10; ++i) th *= kDecay;
        return th;
    }();
    // After a peak of 1.0 at frame 10 the threshold at its bin is 0.989 in frame 11, so 0.99 is
    // accepted there and 0.985 is not.
    const Case cases[] = {
        {"a skirt raised by an earlier acceptance rejects a weaker neighbour",
         {{10, 50, 1.0f}, {10, 60, 0.9f}}, {{10, 50}}},
        {"a far weaker peak outside the skirt is accepted", {{10, 50, 1.0f}, {10, 150, 0.2f}}, {{10, 50}, {10, 150}}},
        {"equal excess: only the highest bin is visited, even when it is rejected",
         {{10, 80, 2.0f}, {10, 100, 1.0f}, {10, 20, 1.0f}}, {{10, 80}}},
        {"a slightly different excess is a candidate of its own",
         {{10, 80, 2.0f}, {10, 100, 1.0f}, {10, 20, 1.0001f}}, {{10, 80}, {10, 20}}},
        {"at most five per frame, strongest first",
         {{10, 10, 0.96f}, {10, 35, 0.97f}, {10, 60, 1.0f}, {10, 85, 0.95f}, {10, 110, 0.99f}, {10, 135, 0.98f},
          {10, 160, 0.94f}},
         {{10, 60}, {10, 110}, {10, 135}, {10, 35}, {10, 10}}},
        {"bin 190 can be a candidate", {{10, 190, 1.0f}, {10, 191, 0.5f}}, {{10, 190}}},
        {"bin 191 never is", {{10, 190, 0.5f}, {10, 191, 1.0f}}, {}},
        {"the threshold decays after every frame", {{10, 50, 1.0f}, {11, 50, 0.99f}}, {{10, 50}, {11, 50}}},
        {"a peak must rise strictly above the decayed threshold", {{10, 50, 1.0f}, {11, 50, 0.985f}}, {{10, 50}}},
        {"decay also runs through frames without peaks",
         {{10, 50, 1.0f}, {20, 50, std::nextafter(afterTenFrames, 2.0f)}}, {{10, 50}, {20, 50}}},
        {"equal to the decayed threshold is not enough", {{10, 50, 1.0f}, {20, 50, afterTenFrames}}, {{10, 50}}},
        {"the first frames set the starting threshold", {{0, 50, 1.0f}}, {}},
        {"which has decayed by the fourth frame", {{3, 50, 1.0f}}, {{3, 50}}},
    };
    for (const Case& c : cases) {
        Eigen::MatrixXf P = surface(40);
        // Cells are listed frame first, but the matrix has bins as rows and frames as columns.
        for (const auto& [frame, bin, value] : c.cells) P(bin, frame) = value;
        EXPECT_EQ(framesAndBins(forwardPeaks(P, kDecay)), c.expected) << c.what;
    }
}

TEST(ForwardPass, EqualsTheLiteralReadingOnAnySurface) {
    // Spectrograms of sound at every shift, and surfaces of few distinct
    // values (plateaus, ties), with NaN and infinities sprinkled in.
    std::vector<Eigen::MatrixXf> surfaces;
    const auto x = testsignal::asFloats(testsignal::toneBursts(80000, 31));
    for (int shift : {0, 32, 64}) {
        surfaces.push_back(final_specgram(SampleView(x.data(), static_cast<Eigen::Index>(x.size())), 80000, shift));
    }
    std::mt19937 rng(5);
    // Kind 0 is finite, kind 1 adds NaN, and kind 2 adds NaN and infinities of both signs.
    for (int kind = 0; kind < 3; ++kind) {
        Eigen::MatrixXf P(192, 120);
        for (Eigen::Index i = 0; i < P.size(); ++i) {
            // Six values from -1.0 to 1.5 in steps of 0.5, few enough that neighbours and excesses
            // are often equal.
            P.data()[i] = static_cast<float>(rng() % 6) * 0.5f - 1.0f;
            if (kind >= 1 && rng() % 50 == 0) P.data()[i] = std::nanf("");
            if (kind == 2 && rng() % 80 == 0) P.data()[i] = (rng() % 2 ? 1.0f : -1.0f) * INFINITY;
        }
        surfaces.push_back(P);
    }
    for (std::size_t k = 0; k < surfaces.size(); ++k) {
        const std::vector<Peak> got = forwardPeaks(surfaces[k], kDecay);
        const std::vector<Peak> expected = plainForwardPeaks(surfaces[k], kDecay);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // count.
        ASSERT_EQ(got.size(), expected.size()) << "surface " << k;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].frame == expected[i].frame && got[i].bin == expected[i].bin &&
                        std::memcmp(&got[i].value, &expected[i].value, sizeof(float)) == 0)
                << "surface " << k << " peak " << i;
        }
        // The first three surfaces come from sound. Without this bound, two empty lists would
        // agree and prove nothing.
        if (k < 3) {
            EXPECT_GT(got.size(), 100u) << "sound at shift " << k;
        }
    }
}

// Comparisons with NaN are false, so no bin can rise above the threshold.
TEST(ForwardPass, SilenceGivesNoPeaks) {
    const Eigen::MatrixXf P = Eigen::MatrixXf::Constant(192, 50, std::nanf(""));
    EXPECT_TRUE(forwardPeaks(P, kDecay).empty());
}

TEST(BackwardPass, KeepsPeaksReachingTheThresholdOfLaterOnes) {
    // Frames 3 and 5 are two decays apart. Multiplying step by step gives the very float the pass
    // reaches, which the test for equality needs.
    const float twiceDecayed = (1.0f * kDecay) * kDecay;
    struct Case {
        const char* what;
        std::vector<Peak> peaks;
        float lastColumnAt50;
        FB expectedBinsAndFrames;
    };
    const Case cases[] = {
        {"latest first, within a frame in reverse acceptance order",
         {{5, 50, 1.0f}, {5, 55, 0.5f}}, 0.0f, {{55, 5}, {50, 5}}},
        {"an earlier peak equal to the decayed threshold is kept",
         {{3, 50, twiceDecayed}, {5, 50, 1.0f}}, 0.0f, {{50, 5}, {50, 3}}},
        {"one just below it is not",
         {{3, 50, std::nextafter(twiceDecayed, 0.0f)}, {5, 50, 1.0f}}, 0.0f, {{50, 5}}},
        {"the threshold starts from the spread last frame",
         {{19, 50, 1.5f}, {19, 150, 1.5f}}, 2.0f, {{150, 19}}},
    };
    for (const Case& c : cases) {
        Eigen::MatrixXf P = surface(20);
        // Only the last column is filled, as it sets the starting threshold. The peaks' own values
        // come from the list, so their cells can stay zero.
        P(50, 19) = c.lastColumnAt50;
        FB got;
        // Stored bin first, the reverse of framesAndBins, to match the expected pairs.
        for (const KeptPeak& k : backwardPeaks(P, c.peaks, kDecay)) got.emplace_back(k.bin, k.frame);
        EXPECT_EQ(got, c.expectedBinsAndFrames) << c.what;
    }
}

TEST(Pairing, ZoneEdgesAreStrict) {
    // An anchor at frame 100, bin 90, whose targets lie on or just past the
    // edges of its zone, and a second peak in the anchor's own frame.
    std::vector<KeptPeak> kept = {
        {90, 163},  // 63 frames later: outside
        {90, 162},  // 62 frames later: inside
        {121, 130}, // 31 bins above: outside
        {120, 129}, // 30 bins above: inside
        {59, 128},  // 31 bins below: outside
        {60, 127},  // 30 bins below: inside
        {91, 101},  // 1 frame later: inside
        {92, 101},
        {95, 101},
        {90, 100},  // the anchor
        {89, 100},  // same frame: never a target
    };
    const LandmarkTable table = pairPeaks(kept, 31.0f, 63.0f, 0);
    ASSERT_EQ(table, plainPairs(kept, 31.0f, 63.0f, 0));
    std::vector<std::uint64_t> anchorHashes;
    for (Eigen::Index r = 0; r < table.rows(); ++r) {
        // With offset 0 the time word is the anchor's frame, so this selects the anchors at bins
        // 90 and 89. Later peaks form rows too, such as bin 91 at frame 101 with bin 90 at frame
        // 163.
        if (table(r, 0) == 100) anchorHashes.push_back(table(r, 1));
    }
    using composeints::composeInts;
    // In kept-list order, anchor 90's and then anchor 89's, whose last two
    // (to bins 92 and 95) are the last formed and dropped. Neither pairs with
    // the other.
    const std::vector<std::uint64_t> expected = {
        composeInts(90, 90, 62), composeInts(90, 120, 29), composeInts(90, 60, 27), composeInts(90, 91, 1),
        composeInts(90, 92, 1),  composeInts(90, 95, 1),   composeInts(89, 90, 62), composeInts(89, 59, 28),
        composeInts(89, 60, 27), composeInts(89, 91, 1)};
    EXPECT_EQ(anchorHashes, expected);
}

TEST(Pairing, AnAnchorKeepsItsTwentyNineLatestTargets) {
    std::vector<KeptPeak> kept;
    // One shared bin leaves time as the only limit. All 40 frames lie within 62 of frame 0, so the
    // cap of 29 alone decides which targets remain.
    for (int frame = 40; frame >= 1; --frame) kept.push_back({100, frame});
    kept.push_back({100, 0});
    const LandmarkTable table = pairPeaks(kept, 31.0f, 63.0f, 0);
    ASSERT_EQ(table, plainPairs(kept, 31.0f, 63.0f, 0));
    // Frame 0's anchor forms its landmarks last: targets 40 down to 12, of which
    // the last two formed (13 and 12) are dropped with the table's tail.
    std::vector<std::uint64_t> distances;
    for (Eigen::Index r = 0; r < table.rows(); ++r) {
        // With both bins fixed at 100, subtracting the hash for distance 0 leaves just the
        // distance in frames.
        if (table(r, 0) == 0) distances.push_back(table(r, 1) - composeints::composeInts(100, 100, 0));
    }
    std::vector<std::uint64_t> expected;
    for (std::uint64_t d = 40; d >= 14; --d) expected.push_back(d);
    EXPECT_EQ(distances, expected);
}

TEST(Pairing, SixFormedKeepsFourFiveFormedKeepsNone) {
    // Targets share a frame, so only the anchor pairs.
    std::vector<KeptPeak> kept = {{40, 7}, {39, 7}, {38, 7}, {37, 7}, {36, 7}, {35, 7}, {12, 0}};
    const LandmarkTable six = pairPeaks(kept, 31.0f, 63.0f, 80000);
    ASSERT_EQ(six.rows(), 4);
    EXPECT_EQ(six(0, 0), 416u);  // 80000 / 192 = 416, plus the anchor's frame 0
    // Anchor bin 12, target bin 40 and distance 7, written out as a number so that the packing
    // itself is pinned and not merely its agreement with composeInts.
    EXPECT_EQ(six(0, 1), 401200007u);
    // Row 3 is the target at bin 37; those at bins 36 and 35 were formed last and dropped.
    EXPECT_EQ(six(3, 1), composeints::composeInts(12, 37, 7));

    // Leaves five targets, one short of the minimum.
    kept.erase(kept.begin());
    EXPECT_EQ(pairPeaks(kept, 31.0f, 63.0f, 80000).rows(), 0);
    EXPECT_EQ(pairPeaks({}, 31.0f, 63.0f, 0).rows(), 0);
}

TEST(Pairing, WindowedScanEqualsTheFullScan) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 60; ++trial) {
        const int frames = 20 + static_cast<int>(rng() % 400);
        const int perFrame = 1 + static_cast<int>(rng() % 5);
        std::vector<KeptPeak> kept;
        // Frames descend, as in the backward pass's output. A frame may stay empty, or hold the
        // same bin twice.
        for (int frame = frames - 1; frame >= 0; --frame) {
            for (int j = 0; j < perFrame; ++j) {
                if (rng() % 3 == 0) kept.push_back({static_cast<std::int32_t>(rng() % 192), frame});
            }
        }
        const std::int32_t offset = static_cast<std::int32_t>(rng() % 1000) * 80000;
        ASSERT_EQ(pairPeaks(kept, 31.0f, 63.0f, offset), plainPairs(kept, 31.0f, 63.0f, offset)) << trial;
    }
}

TEST(FinalSredi, SilenceWritesStartOnlyAndFindsNothing) {
    const std::vector<float> x(80000, 0.0f);
    std::ostringstream out;
    // A block without sound must return before the END line, and the test pins the exact text.
    const LandmarkTable table = final_sredi(SampleView(x.data(), 80000), 80000, kDecay, 31.0f, 63.0f, 0, 0, out);
    EXPECT_EQ(table.rows(), 0);
    EXPECT_EQ(out.str(), " START final_sredi:80000\n");
}

TEST(FinalSredi, SignalWritesStartAndEndAndPlacesTimesByOffset) {
    const auto x = testsignal::asFloats(testsignal::toneBursts(80000, 21));
    const SampleView view(x.data(), 80000);
    for (int shift : {0, 32, 64}) {
        std::ostringstream out;
        const LandmarkTable base = final_sredi(view, 80000, kDecay, 31.0f, 63.0f, shift, 0, out);
        EXPECT_EQ(out.str(), " START final_sredi:80000\n END final_sredi:80000\n");
        ASSERT_GE(base.rows(), 4);
        // 80000 samples hold 416 whole frames of 192, so an anchor's time within the block stays
        // below 418.
        EXPECT_LT(base.col(0).maxCoeff(), 418u);
        // A block far into a long recording (50 minutes, and the last block
        // that the 32-bit sample index can place): the same landmarks, moved
        // by the block's frame offset.
        for (std::int32_t offset : {80000, 24000000, 2147440000}) {
            std::ostringstream ignored;
            const LandmarkTable moved = final_sredi(view, 80000, kDecay, 31.0f, 63.0f, shift, offset, ignored);
            // Checked first because the column comparisons below need equal row counts.
            ASSERT_EQ(moved.rows(), base.rows());
            EXPECT_EQ(moved.col(1), base.col(1));
            // Truncates as the pairing does: 2147440000 gives 11184583 frames, with 64 samples
            // left over.
            const std::uint64_t frames = static_cast<std::uint64_t>(offset / 192);
            EXPECT_TRUE((moved.col(0).array() == base.col(0).array() + frames).all()) << offset;
        }
    }
}
