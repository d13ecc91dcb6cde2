/*
 * Cuts the signal into planned blocks, fingerprints each and joins the per-block lists into one.
 * Both drivers use the same plan, block routine and join; they differ in where blocks run and how
 * progress text leaves. The parallel driver gives each block its own result slot and text buffer,
 * and passes finished text through a mutex-guarded queue that releases it in block order.
 */
#include "pcm_chunking.h"

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "block_fingerprint.h"

namespace brindle::fingerprint {

namespace {

// first counts samples of two bytes each, so a block whose first is 80000 begins at byte 160000.
const void* blockStart(const void* samples, const BlockPlan& block) {
    return static_cast<const unsigned char*>(samples) + 2 * block.first;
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
        // If block 1 finishes before block 0, its text waits here; block 0's call then writes both
        // and leaves next_ at 2.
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
    for (const BlockPlan& block : plan) {
        segments.push_back(fingerprintBlock(blockStart(samples, block), block, decay, df, dt, out));
    }
    LandmarkList list = join(segments, N);
    *count = 0;
    return list;
}

LandmarkList proccessWavDataPAR(const void* samples, std::uint64_t N, float decay, std::uint64_t B,
                                std::uint64_t* count, float df, float dt, std::ostream& out) {
    const std::vector<BlockPlan> plan = planBlocks(N, B);
    // Sized up front so that each task fills its own slot without a lock, and join sees plan order
    // whichever block ends first.
    std::vector<std::vector<par>> segments(plan.size());
    OrderedLines lines(out, plan.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, plan.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end(); ++k) {
                              std::ostringstream text;
                              segments[k] = fingerprintBlock(blockStart(samples, plan[k]), plan[k], decay, df, dt, text);
                              lines.finished(k, std::move(text).str());
                          }
                      });
    LandmarkList list = join(segments, N);
    *count = 0;
    return list;
}

}  // namespace brindle::fingerprint
