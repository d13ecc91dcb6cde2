// Packs the three small integers of a landmark (anchor bin, target bin, frame
// distance) into its hash word. The packing is decimal, and one-to-one over the
// bins and distances the landmark core can produce.
#pragma once

#include <cstdint>

namespace brindle::fingerprint {

namespace composeints {

// a × 100000 + b × 10000000 + c, in unsigned 64-bit arithmetic.
std::uint64_t composeInts(const std::uint64_t& a, const std::uint64_t& b, const std::uint64_t& c);

}  // namespace composeints

}  // namespace brindle::fingerprint
