/*
 * Cuts arriving samples into blocks and analyses them as parallel tasks, each storing its results
 * in its own Block. append collects samples in filling_ and passes full blocks to start. finish
 * submits the remainder, waits for the tasks, then joins the results in clip order.
 */
#include "landmark_stream.h"

#include <algorithm>
#include <sstream>

namespace brindle::fingerprint {

LandmarkStream::LandmarkStream(float decay, std::uint64_t B, float df, float dt)
    : decay_(decay), df_(df), dt_(dt), blockSamples_(B) {
    if (B > 0) filling_.reserve(B);
}

LandmarkStream::~LandmarkStream() {
    try {
        analyses_.wait();
    } catch (...) {
        // A failed analysis only matters to finish(), which was not called.
    }
}

void LandmarkStream::start(std::vector<std::int16_t> samples) {
    // Blocks lie end to end: after two of 1000 samples, the third starts at 1000 + 1000 = 2000.
    const std::uint64_t first = blocks_.empty() ? 0 : blocks_.back().plan.first + blocks_.back().plan.length;
    Block& block = blocks_.emplace_back();
    block.plan = {first, samples.size()};
    block.samples = std::move(samples);
    analyses_.run([this, &block] {
        std::ostringstream lines;
        block.landmarks = fingerprintBlock(block.samples.data(), block.plan, decay_, df_, dt_, lines);
        block.lines = std::move(lines).str();
        // The swap releases the memory; clear() would keep the capacity.
        std::vector<std::int16_t>().swap(block.samples);
    });
}

void LandmarkStream::append(const std::int16_t* samples, std::size_t count) {
    total_ += count;
    if (blockSamples_ == 0) return;  // no block length, no blocks: the sentinel alone
    while (count > 0) {
        // With B = 1000, 900 held and 250 arriving, this takes 100, starts a block, then takes
        // 150.
        const std::size_t take = std::min<std::size_t>(count, blockSamples_ - filling_.size());
        filling_.insert(filling_.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (filling_.size() == blockSamples_) {
            std::vector<std::int16_t> full;
            full.reserve(blockSamples_);
            full.swap(filling_);
            start(std::move(full));
        }
    }
}

LandmarkList LandmarkStream::finish(std::ostream& out) {
    // A remainder of kShortestRemainder samples or fewer gets no block but still counts in total_.
    if (filling_.size() > kShortestRemainder) start(std::move(filling_));
    filling_ = {};
    // Rethrows a task's exception before any result is read.
    analyses_.wait();
    std::vector<std::vector<par>> segments;
    segments.reserve(blocks_.size());
    for (Block& block : blocks_) {
        out << block.lines << std::flush;
        segments.push_back(std::move(block.landmarks));
    }
    blocks_.clear();
    return join(segments, total_);
}

}  // namespace brindle::fingerprint
