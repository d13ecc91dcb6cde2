/*
 * Hands out one stream's linear PCM packets as runs of numbered frames, with no decoding and no
 * copy. Seeking only moves the demuxer and marks the position unknown; the next read takes it from
 * the packet's timestamp and counts frames from there. Both measure time from origin_, so they
 * agree on which frame is 0.
 */
#include "direct_pcm_reader.h"

#include "media_input.h"
#include "packet_source.h"
#include "pcm_header_fields.h"

namespace brindle::media {

bool isCarriedLinearPcm(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_U8: case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE: case AV_CODEC_ID_PCM_F64BE:
        return true;
    default:
        return false;
    }
}

// Unsigned 8-bit samples swing around 128, so their silence is 0x80; signed and float samples rest
// at zero.
uint8_t silenceByte(AVCodecID codec) { return codec == AV_CODEC_ID_PCM_U8 ? 0x80 : 0x00; }

DirectPcmReader::DirectPcmReader(AVFormatContext* input, int streamIndex)
    : input_(input), stream_(input->streams[streamIndex]), packet_(av_packet_alloc()) {
    readOnlyStream(input, streamIndex);
    frameBytes_ = linearPcmFrameBytes(stream_->codecpar);
    origin_ = timelineStart(input, stream_->time_base);
}

DirectPcmReader::~DirectPcmReader() { av_packet_free(&packet_); }

void DirectPcmReader::seekNear(int64_t frame) {
    const int rate = stream_->codecpar->sample_rate;
    if (frame <= 0 || rate <= 0) return;
    // At 48000 Hz with a time base of 1/1000, frame 96000 becomes 2000 ticks after origin_.
    const int64_t target = origin_ + av_rescale_q(frame, AVRational{1, rate}, stream_->time_base);
    if (av_seek_frame(input_, stream_->index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
        positionKnown_ = false;
        sought_ = true;
    }
}

int DirectPcmReader::read(PcmRun* run) {
    if (!packet_ || frameBytes_ <= 0) {
        error_ = "cannot read the audio: no memory or no sample size";
        return AVERROR(EINVAL);
    }
    for (;;) {
        // This lets go of the bytes the previous run points to, so a run must be used up before
        // the next read.
        av_packet_unref(packet_);
        const int result = av_read_frame(input_, packet_);
        if (result == AVERROR_EOF) return 0;
        if (result < 0) {
            error_ = "cannot read the audio: " + ffmpegErrorText(result);
            return result;
        }
        if (packet_->stream_index != stream_->index) continue;
        // Only whole frames count: 4096 bytes at 6 per frame give 682, and a packet shorter than
        // one frame is passed over.
        const int64_t frames = packet_->size / frameBytes_;
        if (frames == 0) continue;
        // After a seek the packet's timestamp says where reading resumed;
        // from then on frames are counted, which no rounding can disturb.
        if (!positionKnown_) {
            if (packet_->pts != AV_NOPTS_VALUE) {
                nextFrame_ = av_rescale_q(packet_->pts - origin_, stream_->time_base,
                                          AVRational{1, stream_->codecpar->sample_rate});
            } else if (sought_) {
                // Without a seek the count simply starts from its initial 0; after one, that
                // number would be wrong.
                error_ = "cannot read the audio: no position after seeking";
                return AVERROR_INVALIDDATA;
            }
            positionKnown_ = true;
        }
        run->data = packet_->data;
        run->frames = frames;
        run->first = nextFrame_;
        nextFrame_ += frames;
        return 1;
    }
}

}  // namespace brindle::media
