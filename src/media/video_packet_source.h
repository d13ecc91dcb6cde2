// The movie's video track for the export: every packet of one stream, its
// bytes untouched, moved so that the track's first frame is at time 0.
#pragma once

#include "packet_source.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

class VideoPacketSource : public PacketSource {
public:
    // input stays owned by the caller and must outlive this source.
    VideoPacketSource(AVFormatContext* input, int streamIndex);

    int next(AVPacket* packet) override;
    const AVCodecParameters* parameters() const override { return stream_->codecpar; }
    AVRational timeBase() const override { return stream_->time_base; }
    const AVStream* stream() const { return stream_; }

private:
    AVFormatContext* input_;
    AVStream* stream_;
    int64_t origin_;  // the stream's start, in its time base
};

}  // namespace brindle::media
