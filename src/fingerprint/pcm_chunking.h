// Turns a clip's whole 16-bit PCM signal into its landmark list: 10-second
// blocks fingerprinted independently (in parallel where cores are free), joined
// in time order and closed by the sentinel that carries the clip's length.
#pragma once

#include <cstdint>
#include <iostream>

#include "par.h"

namespace brindle::fingerprint {

// samples: N signed 16-bit samples (host byte order), read in place; decay:
// the per-frame threshold decay; B: block length in samples (80000); *count is
// set to 0; df, dt: the target zone. A remainder of more than 8000 samples is
// analysed as a further block; a shorter one adds nothing. Blocks run on
// oneTBB's workers of the calling arena; the list and the order of the
// progress lines are those of a sequential run.
LandmarkList proccessWavDataPAR(const void* samples, std::uint64_t N, float decay, std::uint64_t B,
                                std::uint64_t* count, float df, float dt, std::ostream& out = std::cout);

// The same, one block after another on the calling thread, each progress line
// written as it happens. The reference the parallel driver must equal.
LandmarkList proccessWavDataSerial(const void* samples, std::uint64_t N, float decay, std::uint64_t B,
                                   std::uint64_t* count, float df, float dt, std::ostream& out = std::cout);

}  // namespace brindle::fingerprint
