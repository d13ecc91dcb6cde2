/*
 * Compares final_specgram with two other builds of the same spectrogram: one in double precision
 * with a plain DFT, held to a tolerance, and one in float made frame by frame, held to the bit.
 * Both cut half-overlapping frames, apply the window, raise small magnitudes to a millionth of the
 * peak, take logs, subtract the overall mean and high-pass each bin along time. The remaining
 * tests pin the shape, the samples read, the place of a tone, the result for silence, and the
 * window, Max and filter steps on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "frame_spectra.h"
#include "spectrogram.h"
#include "test_signal.h"

using namespace brindle::fingerprint;

namespace {

Eigen::MatrixXf specgramOf(const std::vector<float>& x, int s) {
    return final_specgram(SampleView(x.data(), static_cast<Eigen::Index>(x.size())),
                          static_cast<std::int32_t>(x.size()), s);
}

// The whole recipe in double precision with a plain DFT: frame layout,
// window, magnitudes, floor, log, mean and high-pass filter.
Eigen::MatrixXd referenceSpecgram(const std::vector<float>& x, int s) {
    const int n = static_cast<int>(x.size());
    const int q = (n - s) / 384;
    // For n = 80000 and s = 0, q is 208 and g is 418. Only the first 2q columns are transformed;
    // the last two stay zero until the floor lifts them.
    const int g = 2 * q + 2;
    // The last frame, k = 2q − 1, ends at index 384q + 191, inside this buffer. Fewer than 384
    // samples remain past 384q, so the copy fits and the rest stays zero.
    std::vector<double> a(384 * (q + 1), 0.0);
    for (int i = 0; i < n - s; ++i) a[i] = x[s + i];
    Eigen::MatrixXd P = Eigen::MatrixXd::Zero(192, g);
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < 2 * q; ++k) {
        for (int m = 0; m < 192; ++m) {
            std::complex<double> sum = 0.0;
            for (int j = 0; j < 384; ++j) {
                const double w = (1.0 - std::cos(j * 6.28318530716 / 383)) * 0.5;
                sum += w * a[192 * k + j] * std::polar(1.0, -2.0 * pi * j * m / 384.0);
            }
            P(m, k) = std::abs(sum);
        }
    }
    // Keeps log away from zero, which the two untransformed columns would otherwise give it.
    const double floor = P.maxCoeff() / 1e6;
    P = P.cwiseMax(floor).array().log().matrix();
    P.array() -= P.mean();
    for (int m = 0; m < 192; ++m) {
        double prevX = 0.0, prevY = 0.0;
        for (int k = 0; k < g; ++k) {
            const double y = k == 0 ? P(m, k) : (P(m, k) - prevX) + 0.98 * prevY;
            // The input must be saved before P(m, k) is overwritten, because the next step needs
            // the unfiltered value of this column.
            prevX = P(m, k);
            prevY = y;
            P(m, k) = y;
        }
    }
    return P;
}

// The spectrogram one frame at a time, with Eigen's transform and the plain
// floor and log: the oracle of the four-lane version.
Eigen::MatrixXf plainSpecgram(const std::vector<float>& x, int s) {
    const int n = static_cast<int>(x.size());
    const int q = (n - s) / 384;
    const int g = 2 * q + 2;
    std::vector<float> a(384 * (q + 1) + s, 0.0f);
    for (int i = 0; i < n - s; ++i) a[i] = x[s + i];
    const Eigen::VectorXf w = analysisWindow();
    Eigen::MatrixXf P = Eigen::MatrixXf::Zero(192, g);
    for (int k = 0; k < 2 * q; ++k) FrameSpectra::referenceMagnitudes(w.data(), a.data() + 192 * k, P.col(k).data());
    P = Max(P.maxCoeff() / 1000000.0f, P);
    for (Eigen::Index i = 0; i < P.size(); ++i) P.data()[i] = std::log(P.data()[i]);  // the library's log, not Eigen's
    const float mean = P.sum() / static_cast<float>(192 * g);
    P.array() += -mean;
    highPassRows(P);
    return P;
}

}  // namespace

TEST(Spectrogram, ShapeFollowsLengthAndShift) {
    struct Case {
        int n, s, g;
    };
    // The shift can cost a whole pair of columns: 7700 / 384 gives q = 20 and 42 columns, while
    // 7668 / 384 gives q = 19 and 40.
    const Case cases[] = {{80000, 0, 418}, {80000, 32, 418}, {80000, 64, 418}, {8001, 0, 42}, {8001, 64, 42}, {7700, 0, 42}, {7700, 32, 40}};
    const auto pcm = testsignal::toneBursts(80000, 1);
    const auto x = testsignal::asFloats(pcm);
    for (const Case& c : cases) {
        const std::vector<float> block(x.begin(), x.begin() + c.n);
        const Eigen::MatrixXf P = specgramOf(block, c.s);
        EXPECT_EQ(P.rows(), 192);
        EXPECT_EQ(P.cols(), c.g) << "n " << c.n << " s " << c.s;
        EXPECT_TRUE(P.allFinite());
    }
}

TEST(Spectrogram, MatchesADoublePrecisionReference) {
    const auto x = testsignal::asFloats(testsignal::toneBursts(8001 + 1000, 5));
    for (int s : {0, 32, 64}) {
        const Eigen::MatrixXf P = specgramOf(x, s);
        const Eigen::MatrixXd R = referenceSpecgram(x, s);
        ASSERT_EQ(P.cols(), R.cols());
        const double worst = (P.cast<double>() - R).cwiseAbs().maxCoeff();
        EXPECT_LT(worst, 2e-3) << "shift " << s;
    }
}

TEST(Spectrogram, EqualsTheFrameByFrameVersionToTheBit) {
    struct Case {
        int n, s;
    };
    // Frame counts of every remainder modulo the four lanes, and tails that
    // end inside the last frame or past it.
    const Case cases[] = {{80000, 0}, {80000, 32}, {80000, 64}, {8001, 0}, {8001, 64}, {7700, 32},
                          {7980, 0}, {8100, 0}, {8500, 32}, {8900, 64}, {9300, 0}};
    const auto x = testsignal::asFloats(testsignal::toneBursts(80000, 21));
    for (const Case& c : cases) {
        const std::vector<float> block(x.begin(), x.begin() + c.n);
        const Eigen::MatrixXf P = specgramOf(block, c.s);
        const Eigen::MatrixXf expected = plainSpecgram(block, c.s);
        ASSERT_EQ(P.cols(), expected.cols());
        // Comparing bytes is stricter than comparing values: it tells 0 from −0. The column check
        // above keeps both buffers the same size.
        EXPECT_EQ(std::memcmp(P.data(), expected.data(), sizeof(float) * P.size()), 0) << "n " << c.n << " s " << c.s;
    }
}

// Which block samples a call reads: none before the shift, none past the end
// of the last full frame (index 384q + 191 of the working copy).
TEST(Spectrogram, AnalysesExactlyTheFramedSamples) {
    struct Case {
        int n, s, untouched, touched;
    };
    // For n = 7980 and s = 0, q is 20 and the last index framed is 7680 + 191 = 7871. That sample
    // has window weight 0, so the touched case uses 7870 and the untouched one 7872. A shift of 32
    // moves both by 32.
    const Case cases[] = {
        {80000, 64, 63, 65},     // samples before the shift are never read (w[0] = 0 at 64)
        {7980, 0, 7872, 7870},   // r = 300 >= 192: the tail past 384q + 191 is never read
        {7980, 32, 7904, 7902},
    };
    for (const Case& c : cases) {
        const auto base = testsignal::asFloats(testsignal::toneBursts(c.n, 9));
        const Eigen::MatrixXf P = specgramOf(base, c.s);
        auto changed = base;
        changed[c.untouched] += 0.5f;
        EXPECT_TRUE((specgramOf(changed, c.s).array() == P.array()).all()) << "n " << c.n << " s " << c.s;
        changed = base;
        changed[c.touched] += 0.5f;
        EXPECT_FALSE((specgramOf(changed, c.s).array() == P.array()).all()) << "n " << c.n << " s " << c.s;
    }
}

TEST(Spectrogram, ToneOnsetPeaksInItsBin) {
    // A tone at bin 40's centre frequency starting at frame 100: the column
    // where it starts has its largest value in bin 40.
    std::vector<float> x(80000, 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.001f * std::sin(static_cast<float>(i) * 0.37f);
    // Frame 100 begins at sample 19200 and is the first to lie wholly inside the tone; frame 99
    // already overlaps its first half. The faint sine above keeps the earlier frames from being
    // zero.
    for (int i = 192 * 100; i < 192 * 200; ++i) x[i] += 0.5f * std::sin(2.0 * 3.14159265358979 * 40 * i / 384.0);
    const Eigen::MatrixXf P = specgramOf(x, 0);
    Eigen::Index bin = -1;
    P.col(100).maxCoeff(&bin);
    EXPECT_EQ(bin, 40);
}

TEST(Spectrogram, SilenceIsNonFinite) {
    const std::vector<float> x(80000, 0.0f);
    const Eigen::MatrixXf P = specgramOf(x, 0);
    EXPECT_EQ(P.cols(), 418);
    // With a peak of 0 the floor is 0 too, every log is minus infinity, and subtracting a mean of
    // minus infinity gives NaN throughout.
    EXPECT_TRUE(P.array().isNaN().all());
}

TEST(Spectrogram, WindowStartsAndEndsAtZero) {
    const Eigen::VectorXf w = analysisWindow();
    ASSERT_EQ(w.size(), 384);
    EXPECT_EQ(w[0], 0.0f);
    // Dividing by 383, not 384, completes the cosine's period on the last sample, where 1 − cos
    // comes to 0.
    EXPECT_EQ(w[383], 0.0f);
    EXPECT_EQ(w[100], static_cast<float>((1.0 - std::cos(100 * 6.28318530716 / 383)) * 0.5));
}

TEST(Max, FloorsSmallerEntriesOnly) {
    Eigen::MatrixXf m(2, 2);
    m << 0.2f, 0.5f, 0.7f, 0.1f;
    Eigen::MatrixXf expected(2, 2);
    expected << 0.5f, 0.5f, 0.7f, 0.5f;
    EXPECT_EQ(Max(0.5f, m), expected);
}

TEST(Filter, HighPassLetsSteadyLevelsDieAway) {
    // Feedback terms are subtracted, so −0.98 in a adds 0.98 of the previous output: y[1] = 1 − 1
    // + 0.98 · 1.
    const float a[2] = {1.0f, -0.98f};
    const float b[2] = {1.0f, -1.0f};
    const float x[] = {1, 1, 1, 1, 3};
    float y[5];
    filter(1, a, b, 5, x, y);
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_EQ(y[1], 0.98f);
    EXPECT_FLOAT_EQ(y[2], 0.9604f);
    EXPECT_EQ(y[2], 0.98f * 0.98f);
    EXPECT_EQ(y[3], 0.98f * y[2]);
    EXPECT_EQ(y[4], 2.0f + 0.98f * y[3]);  // a rise shows at once

    // Second order: feed-forward terms first, then the feedback ones.
    const float a2[3] = {1.0f, 0.5f, 0.25f};
    const float b2[3] = {2.0f, 1.0f, -1.0f};
    const float x2[] = {1, 2, 3};
    float y2[3];
    filter(2, a2, b2, 3, x2, y2);
    // Terms reaching before the first sample count as zero. The outputs are 2, then 5 − 1 = 4,
    // then 7 − 2 − 0.5 = 4.5.
    EXPECT_EQ(y2[0], 2.0f);
    EXPECT_EQ(y2[1], (4.0f + 1.0f) - 0.5f * 2.0f);
    EXPECT_EQ(y2[2], ((6.0f + 2.0f) - 1.0f) - 0.5f * y2[1] - 0.25f * y2[0]);
}

TEST(Filter, AllRowsAtOnceEqualsRowByRow) {
    std::mt19937 rng(17);
    Eigen::MatrixXf P(192, 57);
    for (Eigen::Index i = 0; i < P.size(); ++i) P.data()[i] = static_cast<float>(rng() % 100000) / 777.0f - 60.0f;
    Eigen::MatrixXf expected = P;
    std::vector<float> row(57), out(57);
    for (int m = 0; m < 192; ++m) {
        // The matrix is stored by columns, so a row is not contiguous and has to be copied out
        // before filter can walk it.
        for (int k = 0; k < 57; ++k) row[k] = P(m, k);
        filter(1, kHighPassA, kHighPassB, 57, row.data(), out.data());
        for (int k = 0; k < 57; ++k) expected(m, k) = out[k];
    }
    highPassRows(P);
    EXPECT_EQ(std::memcmp(P.data(), expected.data(), sizeof(float) * P.size()), 0);
}
