/*
 * Hands out the packets of one stream that overlap a requested range, with their data untouched
 * and their timestamps moved to the insert time. The constructor fixes the stream's origin on its
 * own timeline; next() seeks once, then skips, shifts or ends from there.
 */
#include "copied_audio_source.h"

#include "media_input.h"

namespace brindle::media {

CopiedAudioSource::CopiedAudioSource(AVFormatContext* input, int streamIndex, int64_t start, int64_t end,
                                     int64_t insert)
    : input_(input), stream_(input->streams[streamIndex]), start_(start), end_(end), insert_(insert) {
    readOnlyStream(input, streamIndex);
    origin_ = timelineStart(input, stream_->time_base);
}

int CopiedAudioSource::next(AVPacket* packet) {
    if (!sought_) {
        sought_ = true;
        // A failed seek only costs reading from the beginning.
        if (start_ > 0) av_seek_frame(input_, stream_->index, origin_ + start_, AVSEEK_FLAG_BACKWARD);
    }
    for (;;) {
        const int read = av_read_frame(input_, packet);
        if (read == AVERROR_EOF) return 0;
        if (read < 0) {
            error_ = "cannot read the audio: " + ffmpegErrorText(read);
            return read;
        }
        if (packet->stream_index != stream_->index || packet->pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet);
            continue;
        }
        const int64_t position = packet->pts - origin_;
        if (position >= end_) {
            av_packet_unref(packet);
            return 0;
        }
        // A packet that only partly reaches into the range is kept whole.
        if (position + packet->duration <= start_) {
            av_packet_unref(packet);
            continue;
        }
        // With origin 1000, start 48000 and insert 0 the shift is -49000: a packet at 48500
        // lasting 1024 overlaps the start and lands at -500.
        const int64_t shift = insert_ - start_ - origin_;
        packet->pts += shift;
        packet->dts = packet->dts != AV_NOPTS_VALUE ? packet->dts + shift : packet->pts;
        return 1;
    }
}

}  // namespace brindle::media
