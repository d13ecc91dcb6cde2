// The two statistics the matcher draws from its pair list: the most frequent
// offsets, proposed as candidates, and how regularly the pairs that agree with
// one candidate recur inside a window of the bigger clip.
#pragma once

#include <cstdint>
#include <vector>

#include "rezult_pair.h"

namespace brindle::fingerprint {

// Up to three candidate offsets from a pair list sorted by offset, best first:
// the first record of each of the three longest runs of equal offsets, each
// at least 5 frames in magnitude from the others. Offset 0 is never proposed.
std::vector<rezultPair> mostfrequentnumbers(std::vector<rezultPair> pairs);

// Mean squared gap, in list positions, between consecutive pairs that carry
// `offset`, over the pairs of a list sorted by bigTime from the first one at or
// after `start` up to the first one at or after `end`. 200000 when no pair
// lies at or after `start`.
double varianceNew(std::vector<rezultPair> pairs, std::int32_t offset, std::int32_t start, std::int32_t end);

// The same two statistics over the caller's list, without the copy: the
// matcher calls them once per candidate on lists of up to a million pairs.
std::vector<rezultPair> mostFrequentOffsets(const std::vector<rezultPair>& pairs);
double offsetSpacing(const std::vector<rezultPair>& pairs, std::int32_t offset, std::int32_t start, std::int32_t end);

}  // namespace brindle::fingerprint
