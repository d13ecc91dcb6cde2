// The surface peaks are picked on: a log-magnitude spectrogram of one block
// (384-sample Hann windows at a 192-sample hop, bins 0..191), made zero-mean and
// high-pass filtered along time so that steady levels fade and onsets stand out.
#pragma once

#include <cstdint>

#include <Eigen/Dense>

namespace brindle::fingerprint {

// A read-only view of a block's samples, as floats in -1.0 .. 1.0.
using SampleView = Eigen::Map<const Eigen::VectorXf>;

// 192 × g matrix, g = 2q + 2 with q = (n − s) div 384; column k is the frame
// starting at block sample s + 192·k. A block of digital silence gives a
// non-finite matrix, on purpose: no peak can be picked on it.
Eigen::MatrixXf final_specgram(const SampleView& view, std::int32_t n, std::int32_t s);

// Copy of M with every entry below floor raised to floor.
Eigen::MatrixXf Max(float floor, const Eigen::MatrixXf& M);

// Direct-form recursive filter of order ord over np samples of x into y; a[0]
// is taken as 1 and never read. Feed-forward terms are summed first, in
// increasing j, then the feedback terms are subtracted in increasing j.
void filter(std::int32_t ord, const float* a, const float* b, std::int32_t np, const float* x, float* y);

// The high-pass filter run along time in every bin: y[i] = (x[i] − x[i−1]) +
// 0.98·y[i−1], so steady levels die away by 0.98 per frame and rises show at once.
inline constexpr float kHighPassA[2] = {1.0f, -0.98f};
inline constexpr float kHighPassB[2] = {1.0f, -1.0f};

// filter(1, kHighPassA, kHighPassB, …) over every row of P in place, with
// results identical to the scalar filter run row by row.
void highPassRows(Eigen::MatrixXf& P);

// The analysis window: (1 − cos(j·6.28318530716/383))·0.5, evaluated in double
// precision and stored as float. The constant is deliberately not full-precision 2π.
Eigen::VectorXf analysisWindow();

}  // namespace brindle::fingerprint
