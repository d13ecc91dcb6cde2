// The landmark record and the units every layer shares.
// A landmark pairs two spectral peaks: its time word is the anchor peak's frame
// on the clip's timeline, its hash word packs the two bins and their distance.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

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

namespace units {
inline constexpr int sampleRate = 8000;      // analysis signal, Hz, mono 16-bit
inline constexpr int frameSamples = 192;     // one landmark frame: 24 ms
inline constexpr int windowSamples = 384;    // one analysis window: 48 ms
inline constexpr int bins = 192;             // frequency bins in use (0..191)
inline constexpr int blockSamples = 80000;   // one block: 10 s

// Seconds of a landmark-frame count, in single precision as the log lines show it.
inline float framesToSeconds(float frames) { return frames * frameSamples / sampleRate; }
}  // namespace units

// The sentinel that closes every landmark list of N analysed samples.
inline par sentinelFor(std::uint64_t sampleCount) {
    return par{sampleCount / units::frameSamples, sampleCount / units::frameSamples};
}
