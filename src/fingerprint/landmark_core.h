// The landmark core: picks prominent spectral peaks of one block at one start
// shift under a decaying Gaussian masking threshold (forward pass, then a
// backward pruning pass) and pairs each kept peak with later peaks nearby.
#pragma once

#include <cstdint>
#include <iostream>
#include <vector>

#include <Eigen/Dense>

#include "spectrogram.h"

namespace brindle::fingerprint {

// Rows of (time word, hash word).
using LandmarkTable = Eigen::Matrix<std::uint64_t, Eigen::Dynamic, 2>;

// Landmarks of the n samples of one block analysed from sample `shift` on;
// `offset` is the block's first sample on the clip. Empty, or at least 4 rows.
// Writes " START final_sredi:<n>" on entry and " END final_sredi:<n>" before a
// non-empty result, each line flushed.
LandmarkTable final_sredi(const SampleView& view, std::int64_t n, float decay, float df, float dt,
                          std::int32_t shift, std::int32_t offset, std::ostream& out = std::cout);

// The stages of final_sredi, on the 192 × g spectrogram P (column i = frame i).

// A peak accepted by the forward pass.
struct Peak {
    std::int32_t frame;
    std::int32_t bin;
    float value;
};

// A peak kept by the backward pass.
struct KeptPeak {
    std::int32_t bin;
    std::int32_t frame;
};

// Forward pass: per frame, up to 5 candidates (local maxima of the excess over
// the threshold, strongest first) that still rise strictly above the threshold
// raised by the frame's earlier acceptances. Peaks in acceptance order.
std::vector<Peak> forwardPeaks(const Eigen::MatrixXf& P, float decay);

// Backward pass from the last frame: a peak is kept when it reaches (≥) the
// threshold of the peaks kept after it. Kept list: frames decreasing.
std::vector<KeptPeak> backwardPeaks(const Eigen::MatrixXf& P, const std::vector<Peak>& peaks, float decay);

// Pairs every kept peak with its (at most 29) latest targets in the zone
// 0 < frame distance < dt, |bin distance| < df. Fewer than 6 landmarks formed
// give an empty table; otherwise the last two formed are dropped.
LandmarkTable pairPeaks(const std::vector<KeptPeak>& kept, float df, float dt, std::int32_t offset);

// The skirt a peak at `bin` raises the threshold by, over all 192 bins, as
// exp(−0.5·u²) with u = (k − bin)·(1/30 in single precision). Evaluated directly;
// final_sredi reads the same values from a table (see peakSkirtTable).
Eigen::VectorXf peakSkirt(int bin);

// peakSkirt for every bin offset −191..191 (entry d + 191), computed once per
// analysis; segment(191 − bin, 192) equals peakSkirt(bin) bit for bit.
Eigen::VectorXf peakSkirtTable();

}  // namespace brindle::fingerprint
