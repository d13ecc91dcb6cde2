// Fingerprints a clip's sound while it arrives: every block is analysed on
// oneTBB's workers as soon as its last sample is in, so the analysis runs
// beside the decoding that feeds it. The list and the progress lines are
// those proccessWavDataPAR gives for the same samples.
#pragma once

#include <cstdint>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

#include <tbb/task_group.h>

#include "block_fingerprint.h"
#include "par.h"

namespace brindle::fingerprint {

class LandmarkStream {
public:
    // decay, B, df, dt as for proccessWavDataPAR.
    LandmarkStream(float decay, std::uint64_t B, float df, float dt);
    // Waits for the blocks still being analysed.
    ~LandmarkStream();
    LandmarkStream(const LandmarkStream&) = delete;
    LandmarkStream& operator=(const LandmarkStream&) = delete;

    // The next samples of the clip. Blocks run in the calling thread's arena.
    void append(const std::int16_t* samples, std::size_t count);
    std::uint64_t samples() const { return total_; }

    // Analyses the remainder, waits for every block, writes their progress
    // lines to `out` in block order and returns the clip's list, closed by
    // the sentinel of samples(). Call it once, on the thread that appended.
    LandmarkList finish(std::ostream& out);

private:
    struct Block {
        BlockPlan plan;
        std::vector<std::int16_t> samples;  // freed once analysed
        std::vector<par> landmarks;
        std::string lines;
    };
    void start(std::vector<std::int16_t> samples);

    const float decay_, df_, dt_;
    const std::uint64_t blockSamples_;
    std::uint64_t total_ = 0;
    std::vector<std::int16_t> filling_;
    std::deque<Block> blocks_;  // a deque: a running block's place never moves
    tbb::task_group analyses_;
};

}  // namespace brindle::fingerprint
