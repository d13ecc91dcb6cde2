// The landmark record and the list a clip's fingerprint is.
// A landmark pairs two spectral peaks: its time word is the anchor peak's frame
// on the clip's timeline, its hash word packs the two bins and their distance.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "analysis_units.h"

namespace brindle::fingerprint {

// One landmark: 16 bytes, time word then hash word. Its byte image is the
// record of the fingerprint cache file, so the layout must not change.
struct par {
    std::uint64_t time;
    std::uint64_t hash;

    friend bool operator==(const par&, const par&) = default;
};
static_assert(sizeof(par) == 16);
static_assert(std::is_trivially_copyable_v<par>);

// A clip's fingerprint: one hash-sorted stretch per block in time order,
// closed by the sentinel {N / 192, N / 192}.
using LandmarkList = std::vector<par>;

// The sentinel that closes every landmark list of N analysed samples.
inline par sentinelFor(std::uint64_t sampleCount) {
    return par{sampleCount / units::frameSamples, sampleCount / units::frameSamples};
}

}  // namespace brindle::fingerprint
