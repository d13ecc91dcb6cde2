#include "spectrogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "floored_log.h"
#include "frame_spectra.h"
#include "par.h"

namespace brindle::fingerprint {

namespace {
constexpr int kWindow = units::windowSamples;  // 384
constexpr int kHop = units::frameSamples;      // 192
constexpr int kBins = units::bins;             // 192
}  // namespace


Eigen::VectorXf analysisWindow() {
    Eigen::VectorXf w(kWindow);
    for (int j = 0; j < kWindow; ++j) {
        w[j] = static_cast<float>((1.0 - std::cos(j * 6.28318530716 / 383)) * 0.5);
    }
    return w;
}

Eigen::MatrixXf Max(float floor, const Eigen::MatrixXf& M) {
    Eigen::MatrixXf out = M;
    float* p = out.data();
    for (Eigen::Index i = 0; i < out.size(); ++i) {
        if (p[i] < floor) p[i] = floor;
    }
    return out;
}

void filter(std::int32_t ord, const float* a, const float* b, std::int32_t np, const float* x, float* y) {
    for (std::int32_t i = 0; i < np; ++i) {
        const std::int32_t top = i < ord ? i : ord;
        float acc = b[0] * x[i];
        for (std::int32_t j = 1; j <= top; ++j) acc += b[j] * x[i - j];
        for (std::int32_t j = 1; j <= top; ++j) acc -= a[j] * y[i - j];
        y[i] = acc;
    }
}

Eigen::MatrixXf final_specgram(const SampleView& view, std::int32_t n, std::int32_t s) {
    const std::int32_t r = (n - s) % kWindow;
    const std::int32_t q = (n - s - r) / kWindow;
    const std::int32_t g = 2 * q + 2;
    const std::int32_t frames = 2 * q;

    // Frames are read in place from the block; the last one or two may run
    // past its end and read zeros there, from a zero-filled copy of the tail.
    const std::int32_t available = n - s;
    std::int32_t firstTailFrame = frames;
    while (firstTailFrame > 0 && kHop * (firstTailFrame - 1) + kWindow > available) --firstTailFrame;
    std::vector<float> tail(static_cast<std::size_t>(kHop) * (frames - firstTailFrame) + kHop, 0.0f);
    const std::int32_t tailFrom = kHop * firstTailFrame;
    const std::int32_t tailTo = std::min<std::int32_t>(available, tailFrom + static_cast<std::int32_t>(tail.size()));
    for (std::int32_t i = tailFrom; i < tailTo; ++i) tail[i - tailFrom] = view[s + i];
    auto frameStart = [&](std::int32_t k) {
        return k < firstTailFrame ? view.data() + s + static_cast<std::ptrdiff_t>(kHop) * k
                                  : tail.data() + static_cast<std::ptrdiff_t>(kHop) * (k - firstTailFrame);
    };

    const Eigen::VectorXf w = analysisWindow();
    FrameSpectra spectra;
    Eigen::MatrixXf P(kBins, g);
    // Slot 2q is an all-zero frame and the last slot is never transformed: both
    // stay zero.
    P.rightCols(2).setZero();
    std::vector<float> unusedLane(kBins);
    for (std::int32_t k = 0; k < frames; k += FrameSpectra::kLanes) {
        std::array<const float*, FrameSpectra::kLanes> in;
        std::array<float*, FrameSpectra::kLanes> out;
        for (int l = 0; l < FrameSpectra::kLanes; ++l) {
            const bool real = k + l < frames;
            in[l] = frameStart(real ? k + l : k);
            out[l] = real ? P.col(k + l).data() : unusedLane.data();
        }
        spectra.magnitudes(w.data(), in, out);
    }

    // Below the floor, the floor: then the log (as Max followed by log).
    const float top = P.maxCoeff();
    const float floor = top / 1000000.0f;
    flooredLogs(P.data(), static_cast<std::size_t>(P.size()), floor);

    const float mean = P.sum() / static_cast<float>(kBins * g);
    P.array() += -mean;

    highPassRows(P);
    return P;
}

void highPassRows(Eigen::MatrixXf& P) {
    // filter() along every row at once, one frame (column) at a time: every
    // entry sees exactly the operations of the scalar recursion, in the same
    // order, but 192 bins go through them together.
    const float a1 = kHighPassA[1];
    const float b0 = kHighPassB[0];
    const float b1 = kHighPassB[1];
    if (P.cols() == 0) return;
    Eigen::VectorXf previousInput = P.col(0);
    P.col(0) = b0 * P.col(0);
    for (Eigen::Index k = 1; k < P.cols(); ++k) {
        const Eigen::VectorXf input = P.col(k);
        P.col(k) = ((b0 * input).array() + b1 * previousInput.array()) - a1 * P.col(k - 1).array();
        previousInput = input;
    }
}

}  // namespace brindle::fingerprint
