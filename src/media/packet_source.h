// One stream of packets for the export, pulled one at a time so that memory
// stays bounded: a source's packets with timestamps on the new movie's
// timeline, in the source's time base, in decoding order.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// Where a stream's presented media starts, in its time base: the first frame
// of a transport stream's arbitrary clock, or the first sample an MP3 decoder
// keeps after its encoder delay. Packets before 0 (an AAC priming frame in an
// MP4) are never presented, so the start is never negative.
inline int64_t presentationStart(const AVStream* stream) {
    return stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0 ? stream->start_time : 0;
}

// Reading only the stream the export copies: the rest stays on disk.
inline void readOnlyStream(AVFormatContext* input, int streamIndex) {
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

class PacketSource {
public:
    virtual ~PacketSource() = default;

    // Fills packet (which the caller unreferences) with the next packet: 1 when
    // there was one, 0 at the end, a negative FFmpeg error code on failure,
    // with error() saying what went wrong.
    virtual int next(AVPacket* packet) = 0;

    // The codec of the packets as the output stream must describe them.
    virtual const AVCodecParameters* parameters() const = 0;
    virtual AVRational timeBase() const = 0;

    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

}  // namespace brindle::media
