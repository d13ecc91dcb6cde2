// Compressed sound (AAC, MP3, ...) for the export: the packets that cover a
// range of the recording, copied whole. The cut falls on packet boundaries;
// the first packet may start a little before the range, and its timestamps
// then lie before the insert time so that the movie's edit list hides the
// excess, and a later start is likewise expressed in the edit list.
#pragma once

#include "packet_source.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

class CopiedAudioSource : public PacketSource {
public:
    // start, end and insert in the stream's time base; start and end from the
    // stream's own start, insert on the new movie's timeline.
    CopiedAudioSource(AVFormatContext* input, int streamIndex, int64_t start, int64_t end, int64_t insert);

    int next(AVPacket* packet) override;
    const AVCodecParameters* parameters() const override { return stream_->codecpar; }
    AVRational timeBase() const override { return stream_->time_base; }

private:
    AVFormatContext* input_;
    AVStream* stream_;
    int64_t origin_;
    int64_t start_, end_, insert_;
    bool sought_ = false;
};

}  // namespace brindle::media
