// Fingerprints one block: three analyses at start shifts of 0, 32 and 64
// samples, joined, sorted by hash word, one landmark kept per hash word.
#pragma once

#include <cstdint>
#include <iostream>
#include <vector>

#include "par.h"

namespace brindle::fingerprint {

// The block's landmarks with ascending, pairwise distinct hash words. Of
// landmarks sharing a hash word the first in joining order survives (shift 0
// before 32 before 64, then the analysis's own order).
std::vector<par> getPeaks_CPP(const float* samples, std::int64_t n, float decay, std::int32_t offset,
                              float df, float dt, std::ostream& out = std::cout);

}  // namespace brindle::fingerprint
