// PCM decoded from a recording whose codec a QuickTime movie cannot carry
// (Vorbis, Opus, FLAC, ...): the decoder's samples, interleaved and stored in
// the PCM format of their own depth (16, 24 or 32-bit integer, 32 or 64-bit
// float), so nothing is lost beyond what the codec itself lost.
#pragma once

#include <vector>

#include "pcm_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace brindle::media {

class DecodedPcmReader : public PcmReader {
public:
    // input stays owned by the caller. Check ok() after construction.
    DecodedPcmReader(AVFormatContext* input, int streamIndex);
    ~DecodedPcmReader() override;

    bool ok() const { return error_.empty(); }
    const AVCodecParameters* parameters() const override { return output_; }
    int frameBytes() const override { return frameBytes_; }
    int read(PcmRun* run) override;

private:
    int receive(PcmRun* run);
    void interleave(const AVFrame* frame);

    AVFormatContext* input_;
    AVStream* stream_;
    AVCodecContext* decoder_ = nullptr;
    AVCodecParameters* output_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
    int frameBytes_ = 0;
    int sampleBytes_ = 0;     // bytes of one sample written out
    int sourceBytes_ = 0;     // bytes of one decoded sample
    int sourceOffset_ = 0;    // first byte of a decoded sample that is kept
    std::vector<uint8_t> buffer_;
    int64_t nextFrame_ = 0;
    bool draining_ = false;
};

}  // namespace brindle::media
