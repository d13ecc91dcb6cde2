/*
 * Adds three integers at decimal offsets into one word, b above a above c.
 */
#include "compose_ints.h"

namespace brindle::fingerprint {

namespace composeints {

std::uint64_t composeInts(const std::uint64_t& a, const std::uint64_t& b, const std::uint64_t& c) {
    // For 3, 5, 7: 300000 + 50000000 + 7 = 50300007.
    return a * 100000u + b * 10000000u + c;
}

}  // namespace composeints

}  // namespace brindle::fingerprint
