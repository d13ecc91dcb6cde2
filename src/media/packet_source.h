// One stream of packets for the export, pulled one at a time so that memory
// stays bounded: a source's packets with timestamps on the new movie's
// timeline, in the source's time base, in decoding order.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// Where a file's timeline starts, in base: at its earliest picture or sound,
// the time the offset found by matching counts from. A transport stream's
// clock starts anywhere; a track that starts later than the others keeps its
// delay. Packets before 0 (an AAC priming frame in an MP4) are never
// presented, so the timeline never starts before 0.
inline int64_t timelineStart(const AVFormatContext* input, AVRational base) {
    int64_t earliest = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        const bool cover = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || cover) continue;
        if (stream->start_time == AV_NOPTS_VALUE) continue;
        const int64_t start = av_rescale_q(stream->start_time, stream->time_base, base);
        if (earliest == AV_NOPTS_VALUE || start < earliest) earliest = start;
    }
    return earliest != AV_NOPTS_VALUE && earliest > 0 ? earliest : 0;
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
