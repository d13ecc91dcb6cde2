// PCM read straight from a recording that holds linear PCM (WAV, broadcast
// WAV, RF64, AIFF): the packets' bytes as they are.
#pragma once

#include "pcm_reader.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

class DirectPcmReader : public PcmReader {
public:
    // input stays owned by the caller; the stream's codec must satisfy
    // isCarriedLinearPcm.
    DirectPcmReader(AVFormatContext* input, int streamIndex);
    ~DirectPcmReader() override;

    const AVCodecParameters* parameters() const override { return stream_->codecpar; }
    int frameBytes() const override { return frameBytes_; }
    void seekNear(int64_t frame) override;
    int read(PcmRun* run) override;

private:
    AVFormatContext* input_;
    AVStream* stream_;
    AVPacket* packet_;
    int frameBytes_;
    int64_t origin_;
    int64_t nextFrame_ = 0;
    bool positionKnown_ = false;
    bool sought_ = false;
};

}  // namespace brindle::media
