// The landmark core: picks prominent spectral peaks of one block at one start
// shift under a decaying Gaussian masking threshold (forward pass, then a
// backward pruning pass) and pairs each kept peak with later peaks nearby.
#pragma once

#include <cstdint>
#include <iostream>

#include <Eigen/Dense>

#include "spectrogram.h"

// Rows of (time word, hash word).
using LandmarkTable = Eigen::Matrix<std::uint64_t, Eigen::Dynamic, 2>;

// Landmarks of the n samples of one block analysed from sample `shift` on;
// `offset` is the block's first sample on the clip. Empty, or at least 4 rows.
// Writes " START final_sredi:<n>" on entry and " END final_sredi:<n>" before a
// non-empty result, each line flushed.
LandmarkTable final_sredi(const SampleView& view, std::int64_t n, float decay, float df, float dt,
                          std::int32_t shift, std::int32_t offset, std::ostream& out = std::cout);

// The skirt a peak at `bin` raises the threshold by, over all 192 bins, as
// exp(−0.5·u²) with u = (k − bin)·(1/30 in single precision). Evaluated directly;
// final_sredi reads the same values from a table (see peakSkirtTable).
Eigen::VectorXf peakSkirt(int bin);

// peakSkirt for every bin offset −191..191 (entry d + 191), computed once per
// analysis; segment(191 − bin, 192) equals peakSkirt(bin) bit for bit.
Eigen::VectorXf peakSkirtTable();
