#include "block_fingerprint.h"

#include <cstring>

#include "peaks.h"

namespace brindle::fingerprint {

namespace {
constexpr float kSampleScale = 0.000030517578125f;  // 2^-15
}  // namespace

std::vector<BlockPlan> planBlocks(std::uint64_t N, std::uint64_t B) {
    std::vector<BlockPlan> plan;
    if (B == 0) return plan;  // no block length, no blocks: the sentinel alone
    const std::uint64_t K = N / B;
    const std::uint64_t R = N % B;
    plan.reserve(K + 1);
    for (std::uint64_t k = 0; k < K; ++k) plan.push_back({k * B, B});
    if (R > kShortestRemainder) plan.push_back({K * B, R});
    return plan;
}

// One block's float copy lives only for the duration of its analysis.
std::vector<par> fingerprintBlock(const void* samples, const BlockPlan& block, float decay, float df, float dt,
                                  std::ostream& out) {
    const unsigned char* bytes = static_cast<const unsigned char*>(samples);
    std::vector<float> x(block.length);
    for (std::uint64_t j = 0; j < block.length; ++j) {
        std::int16_t s;  // the caller's buffer need not be aligned for int16
        std::memcpy(&s, bytes + 2 * j, sizeof s);
        x[j] = static_cast<float>(s) * kSampleScale;
    }
    return getPeaks_CPP(x.data(), static_cast<std::int64_t>(block.length), decay,
                        static_cast<std::int32_t>(block.first), df, dt, out);
}

LandmarkList join(const std::vector<std::vector<par>>& segments, std::uint64_t N) {
    std::size_t total = 1;
    for (const auto& segment : segments) total += segment.size();
    LandmarkList list;
    list.reserve(total);
    for (const auto& segment : segments) list.insert(list.end(), segment.begin(), segment.end());
    list.push_back(sentinelFor(N));
    return list;
}

}  // namespace brindle::fingerprint
