#include "pcm_chunking.h"

#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "peaks.h"

namespace {

constexpr std::uint64_t kShortestRemainder = 8000;  // 1 s: anything up to this adds nothing
constexpr float kSampleScale = 0.000030517578125f;  // 2^-15

struct BlockPlan {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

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
std::vector<par> fingerprintBlock(const void* samples, const BlockPlan& block, float decay, float df,
                                  float dt, std::ostream& out) {
    const unsigned char* bytes = static_cast<const unsigned char*>(samples);
    std::vector<float> x(block.length);
    for (std::uint64_t j = 0; j < block.length; ++j) {
        std::int16_t s;  // the caller's buffer need not be aligned for int16
        std::memcpy(&s, bytes + 2 * (block.first + j), sizeof s);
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

// Passes each block's progress text on as soon as every earlier block's text
// has gone out, so the stream reads as in a sequential run.
class OrderedLines {
public:
    OrderedLines(std::ostream& out, std::size_t blocks) : out_(out), texts_(blocks), ready_(blocks, false) {}

    void finished(std::size_t block, std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_[block] = std::move(text);
        ready_[block] = true;
        while (next_ < ready_.size() && ready_[next_]) {
            out_ << texts_[next_] << std::flush;
            std::string().swap(texts_[next_]);
            ++next_;
        }
    }

private:
    std::ostream& out_;
    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<bool> ready_;
    std::size_t next_ = 0;
};

}  // namespace

LandmarkList proccessWavDataSerial(const void* samples, std::uint64_t N, float decay, std::uint64_t B,
                                   std::uint64_t* count, float df, float dt, std::ostream& out) {
    const std::vector<BlockPlan> plan = planBlocks(N, B);
    std::vector<std::vector<par>> segments;
    segments.reserve(plan.size());
    for (const BlockPlan& block : plan) segments.push_back(fingerprintBlock(samples, block, decay, df, dt, out));
    LandmarkList list = join(segments, N);
    *count = 0;
    return list;
}

LandmarkList proccessWavDataPAR(const void* samples, std::uint64_t N, float decay, std::uint64_t B,
                                std::uint64_t* count, float df, float dt, std::ostream& out) {
    const std::vector<BlockPlan> plan = planBlocks(N, B);
    std::vector<std::vector<par>> segments(plan.size());
    OrderedLines lines(out, plan.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, plan.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end(); ++k) {
                              std::ostringstream text;
                              segments[k] = fingerprintBlock(samples, plan[k], decay, df, dt, text);
                              lines.finished(k, std::move(text).str());
                          }
                      });
    LandmarkList list = join(segments, N);
    *count = 0;
    return list;
}
