// A recording played a little faster or slower so that its clock keeps time
// with the camera's: the source's PCM resampled by libswresample's windowed
// sinc filter, in the source's own format, rate and channels. Output frame j is
// the source at frame firstFrame + j * speed, kept there to a fraction of a
// sample over any length by steering the resampler's rate as it goes. Memory
// stays flat: one run in, one run out.
#pragma once

#include <memory>
#include <vector>

#include "pcm_reader.h"

struct SwrContext;

namespace brindle::media {

class DriftCorrectedReader : public PcmReader {
public:
    // speed: source seconds per output second (1 + drift). Check ok().
    DriftCorrectedReader(std::unique_ptr<PcmReader> source, double speed, int64_t firstFrame);
    ~DriftCorrectedReader() override;

    bool ok() const { return error_.empty(); }
    const AVCodecParameters* parameters() const override { return source_->parameters(); }
    int frameBytes() const override { return source_->frameBytes(); }
    // Reading always starts at firstFrame; runs are numbered from there.
    int read(PcmRun* run) override;

private:
    int feed(const uint8_t* data, int64_t frames);

    std::unique_ptr<PcmReader> source_;
    double speed_;
    int64_t firstFrame_;
    int channels_ = 0;
    int rate_ = 0;
    SwrContext* resampler_ = nullptr;
    bool started_ = false;
    bool sourceEnded_ = false;
    const uint8_t* pending_ = nullptr;  // source frames of the current run not yet fed
    int64_t pendingFrames_ = 0;
    int64_t fed_ = 0;        // source frames given to the resampler
    int64_t made_ = 0;       // output frames it has made
    int64_t handedOut_ = 0;  // output frames handed out
    std::vector<double> in_, out_;
    std::vector<uint8_t> bytes_;
};

}  // namespace brindle::media
