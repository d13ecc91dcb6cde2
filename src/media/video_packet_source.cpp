/*
 * Pulls packets from the input until one belongs to the chosen stream, then shifts its timestamps
 * by the origin taken at construction; next() gives 1 for a packet, 0 at the end and a negative
 * error otherwise.
 */
#include "video_packet_source.h"

#include "media_input.h"

namespace brindle::media {

VideoPacketSource::VideoPacketSource(AVFormatContext* input, int streamIndex)
    : input_(input), stream_(input->streams[streamIndex]) {
    readOnlyStream(input, streamIndex);
    origin_ = timelineStart(input, stream_->time_base);
}

int VideoPacketSource::next(AVPacket* packet) {
    for (;;) {
        const int read = av_read_frame(input_, packet);
        if (read == AVERROR_EOF) return 0;
        if (read < 0) {
            error_ = "cannot read the video: " + ffmpegErrorText(read);
            return read;
        }
        if (packet->stream_index != stream_->index) {
            // The skipped packet's data must be released before the next read.
            av_packet_unref(packet);
            continue;
        }
        // A missing timestamp stays missing; subtracting from its marker would make it look real.
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= origin_;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= origin_;
        return 1;
    }
}

}  // namespace brindle::media
