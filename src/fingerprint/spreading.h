// Vector routines of the masking threshold: local maxima, the Gaussian
// spreading of a vector's local maxima into the upper envelope of their
// skirts, and element-wise helpers. Vectors are 192 bins in practice.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Dense>

namespace brindle::fingerprint {

// Keeps X[c] where it is not below its left neighbour and its right neighbour
// is strictly smaller (the last entry never survives, a plateau keeps only its
// last entry); everything else becomes 0. Appends the indices of the non-zero
// results (a NaN counts as non-zero) to *indices.
Eigen::VectorXf loc_max(Eigen::VectorXf X, std::vector<std::int32_t>* indices);

// Upper envelope, floored at 0, of Gaussian skirts of spread E bins around
// every local maximum of X, each scaled by its maximum's height. The skirt
// covers offsets −4E .. 4E − 1.
Eigen::VectorXf Spread2(Eigen::VectorXf X, std::int32_t E);

// The skirt table of Spread2: entry i is exp(−0.5·((i − 4E) / E)²), i = 0 .. 8E − 1.
Eigen::VectorXf spreadSkirt(std::int32_t E);

// Element-wise maximum; on a NaN the entry of b wins. Different lengths end
// the process (no caller passes them).
Eigen::VectorXf vask_max_vec(Eigen::VectorXf a, Eigen::VectorXf b);

// v with every entry not above z[0] replaced by z[0].
Eigen::VectorXf vask_max_zerovec(Eigen::VectorXf z, Eigen::VectorXf v);

// a followed by b.
Eigen::VectorXf zalepi_vec(Eigen::VectorXf a, Eigen::VectorXf b);

}  // namespace brindle::fingerprint
