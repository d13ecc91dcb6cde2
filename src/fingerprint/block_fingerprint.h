// The blocks a clip's 16-bit PCM signal is fingerprinted in, and the pieces
// every driver shares: one block's landmarks, and the list joined from them.
#pragma once

#include <cstdint>
#include <iostream>
#include <vector>

#include "par.h"

namespace brindle::fingerprint {

// A remainder of up to this many samples (1 s) adds nothing.
inline constexpr std::uint64_t kShortestRemainder = units::sampleRate;

struct BlockPlan {
    std::uint64_t first = 0;   // the block's first sample on the clip
    std::uint64_t length = 0;  // its samples
};

// Whole blocks of B samples, then the remainder when longer than
// kShortestRemainder. No blocks at all when B is 0.
std::vector<BlockPlan> planBlocks(std::uint64_t N, std::uint64_t B);

// The landmarks of one block. `samples` points at its first sample: signed
// 16-bit, host byte order, not necessarily aligned for int16.
std::vector<par> fingerprintBlock(const void* samples, const BlockPlan& block, float decay, float df, float dt,
                                  std::ostream& out);

// The blocks' landmarks in time order, closed by the sentinel of N samples.
LandmarkList join(const std::vector<std::vector<par>>& segments, std::uint64_t N);

}  // namespace brindle::fingerprint
