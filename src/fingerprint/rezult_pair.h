// One pairing of two landmarks with equal hashes, one from each clip's list,
// and the two orders the matcher and its statistics sort pairs by. Times and
// offsets are landmark frames in signed 32-bit fields.
#pragma once

#include <cstdint>

namespace brindle::fingerprint {

struct rezultPair {
    std::int32_t bigTime;  // time of the landmark in the bigger list
    std::int32_t offset;   // time in the smaller list minus time in the bigger one
    std::int32_t hashLow;  // low 32 bits of the shared hash; kept, never used

    friend bool operator==(const rezultPair&, const rezultPair&) = default;
};

// Pair order by offset, ascending.
inline bool sporedi2offset(const rezultPair& a, const rezultPair& b) { return a.offset < b.offset; }

// Pair order by time in the bigger list, ascending.
inline bool sporedi2(const rezultPair& a, const rezultPair& b) { return a.bigTime < b.bigTime; }

}  // namespace brindle::fingerprint
