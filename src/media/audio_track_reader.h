// One audio track of a file, decoded in order, its channels averaged and
// resampled to one output rate, handed out in blocks on demand. Each reader
// has its own demuxer, so tracks are read side by side with bounded memory
// however the file interleaves them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

namespace brindle::media {

class AudioTrackReader {
public:
    AudioTrackReader() = default;
    AudioTrackReader(const AudioTrackReader&) = delete;
    AudioTrackReader& operator=(const AudioTrackReader&) = delete;
    ~AudioTrackReader();

    // Opens stream streamIndex of path; the first leadingSilence output
    // samples are zeros (the track starts that late on the file's timeline).
    bool open(const std::string& path, int streamIndex, int outputRate, int64_t leadingSilence);

    // Fills out with up to count samples and returns how many; fewer than
    // count only at the track's end; -1 on an error.
    long read(float* out, long count);

    const std::string& error() const { return error_; }
    int code() const { return code_; }

private:
    bool fail(int code, const std::string& what);
    bool step();
    bool damaged(int code);
    bool consume(const AVFrame* frame);
    bool consumePacketDirectly(const AVPacket* packet);
    bool consumeMono(int sampleRate, int channels);
    bool resample(const float* in, int count);
    bool flushResampler();

    std::string path_;
    int streamIndex_ = -1;
    int outputRate_ = 0;
    int64_t silenceLeft_ = 0;
    FormatContextPtr input_;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* resampler_ = nullptr;
    int resamplerInputRate_ = 0;
    bool inputEnded_ = false;
    bool finished_ = false;
    bool decodedAny_ = false;
    bool readsBytesDirectly_ = false;  // linear PCM averaged from the packets' bytes
    int lastDamage_ = 0;  // the last decoding error that was skipped
    std::vector<float> mono_;
    std::vector<float> pending_;  // resampled, not yet handed out
    size_t pendingStart_ = 0;
    std::string error_;
    int code_ = 0;
};

}  // namespace brindle::media
