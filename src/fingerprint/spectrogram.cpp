#include "spectrogram.h"

#include <cmath>
#include <complex>
#include <vector>

#include <unsupported/Eigen/FFT>

#include "par.h"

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

    // Zero-filled working copy, so the last frame's tail reads zeros.
    std::vector<float> A(static_cast<std::size_t>(kWindow) * (q + 1) + s, 0.0f);
    for (std::int32_t i = 0; i < n - s; ++i) A[i] = view[s + i];

    const Eigen::VectorXf w = analysisWindow();
    // One FFT object for the whole call: its plan (factorisation of 384 and
    // twiddles) is built on the first transform and reused by every frame.
    // Only bins 0..191 are used, so the mirrored upper half is not filled in;
    // the lower half comes out of the same arithmetic either way.
    Eigen::FFT<float> fft;
    fft.SetFlag(Eigen::FFT<float>::HalfSpectrum);
    std::vector<float> frame(kWindow);
    std::vector<std::complex<float>> spectrum;

    Eigen::MatrixXf P = Eigen::MatrixXf::Zero(kBins, g);
    // Slot 2q is an all-zero frame and the last slot is never transformed: both
    // stay zero.
    for (std::int32_t k = 0; k < 2 * q; ++k) {
        const float* src = A.data() + static_cast<std::size_t>(kHop) * k;
        for (int j = 0; j < kWindow; ++j) frame[j] = w[j] * src[j];
        fft.fwd(spectrum, frame);
        float* col = P.col(k).data();
        for (int m = 0; m < kBins; ++m) {
            const float re = spectrum[m].real();
            const float im = spectrum[m].imag();
            col[m] = std::sqrt(re * re + im * im);
        }
    }

    const float top = P.maxCoeff();
    const float floor = top / 1000000.0f;
    P = Max(floor, P);
    float* p = P.data();
    for (Eigen::Index i = 0; i < P.size(); ++i) p[i] = std::log(p[i]);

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
