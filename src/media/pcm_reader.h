// Linear PCM read from a recording in runs of interleaved sample frames, each
// run with the index of its first frame, whether the file holds PCM already
// or a codec that is decoded to PCM without loss.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace brindle::media {

struct PcmRun {
    const uint8_t* data = nullptr;  // valid until the next read
    int64_t frames = 0;
    int64_t first = 0;  // index of the run's first frame from the recording's start
};

class PcmReader {
public:
    virtual ~PcmReader() = default;

    // The PCM codec, rate and channels the runs are in.
    virtual const AVCodecParameters* parameters() const = 0;
    // Bytes of one sample frame (all channels).
    virtual int frameBytes() const = 0;
    // Lets the next read start at or before frame; reading from the start is
    // always correct, this only saves reading what the cut drops.
    virtual void seekNear(int64_t frame) { (void)frame; }
    // 1 with a run, 0 at the end, a negative FFmpeg error code on failure.
    virtual int read(PcmRun* run) = 0;

    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// The PCM codecs a QuickTime movie carries sample for sample.
bool isCarriedLinearPcm(AVCodecID codec);

// The value of one byte of silence in a PCM codec's sample frames.
uint8_t silenceByte(AVCodecID codec);

}  // namespace brindle::media
