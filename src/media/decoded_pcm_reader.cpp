/*
 * Decodes one audio stream and delivers its samples as interleaved PCM, deep enough to hold what
 * the decoder puts out. The constructor opens the decoder and derives the output format and the
 * byte sizes that the copying relies on; if it fails, error_ is set and read() refuses to run.
 * Each read() first asks receive() for a decoded frame and feeds the decoder another packet only
 * when it has none ready. receive() passes the frame through interleave() into buffer_, which the
 * next frame overwrites.
 */
#include "decoded_pcm_reader.h"

#include <cstring>

#include "media_input.h"
#include "packet_source.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace brindle::media {
namespace {

// The PCM codec that holds a decoder's samples exactly.
AVCodecID losslessPcmFor(AVSampleFormat format, int bitsPerRawSample) {
    // Planar and packed variants of a format map to the same codec, since interleave() evens out
    // the layout.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return AV_CODEC_ID_PCM_U8;
    case AV_SAMPLE_FMT_S16: return AV_CODEC_ID_PCM_S16LE;
    case AV_SAMPLE_FMT_S32:
        // 24-bit sources decode into the upper three bytes of 32-bit samples.
        return bitsPerRawSample > 16 && bitsPerRawSample <= 24 ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S32LE;
    case AV_SAMPLE_FMT_FLT: return AV_CODEC_ID_PCM_F32LE;
    case AV_SAMPLE_FMT_DBL: return AV_CODEC_ID_PCM_F64LE;
    default: return AV_CODEC_ID_NONE;
    }
}

}  // namespace

DecodedPcmReader::DecodedPcmReader(AVFormatContext* input, int streamIndex)
    : input_(input), stream_(input->streams[streamIndex]) {
    readOnlyStream(input, streamIndex);
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (!codec) {
        error_ = std::string("no decoder for ") + avcodec_get_name(stream_->codecpar->codec_id);
        return;
    }
    decoder_ = avcodec_alloc_context3(codec);
    output_ = avcodec_parameters_alloc();
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!decoder_ || !output_ || !packet_ || !frame_) {
        error_ = "out of memory";
        return;
    }
    int result = avcodec_parameters_to_context(decoder_, stream_->codecpar);
    if (result >= 0) {
        decoder_->pkt_timebase = stream_->time_base;
        result = avcodec_open2(decoder_, codec, nullptr);
    }
    if (result < 0) {
        error_ = std::string("cannot decode ") + codec->name + ": " + ffmpegErrorText(result);
        return;
    }
    format_ = decoder_->sample_fmt;
    // The decoder's own figure wins and the stream's is the fallback. If neither is known the
    // value is 0, and 32-bit samples are then kept at full width.
    const int rawBits = decoder_->bits_per_raw_sample > 0 ? decoder_->bits_per_raw_sample
                                                          : stream_->codecpar->bits_per_raw_sample;
    const AVCodecID pcm = losslessPcmFor(format_, rawBits);
    const int channels = decoder_->ch_layout.nb_channels;
    if (pcm == AV_CODEC_ID_NONE || channels <= 0 || decoder_->sample_rate <= 0) {
        error_ = std::string("cannot tell the sample format of the ") + codec->name + " audio";
        return;
    }
    // For 24-bit sound decoded to 32-bit samples, 4 source bytes and 3 written bytes give an
    // offset of 1, and a stereo frame takes 6 bytes. Where both widths agree the offset is 0.
    sourceBytes_ = av_get_bytes_per_sample(format_);
    sampleBytes_ = av_get_bits_per_sample(pcm) / 8;
    // Little-endian: dropping the low byte of a 32-bit sample keeps its upper 24 bits.
    sourceOffset_ = sourceBytes_ - sampleBytes_;
    frameBytes_ = sampleBytes_ * channels;

    output_->codec_type = AVMEDIA_TYPE_AUDIO;
    output_->codec_id = pcm;
    output_->sample_rate = decoder_->sample_rate;
    av_channel_layout_copy(&output_->ch_layout, &decoder_->ch_layout);
    output_->bits_per_coded_sample = sampleBytes_ * 8;
    output_->bits_per_raw_sample = pcm == AV_CODEC_ID_PCM_S24LE ? 24 : sampleBytes_ * 8;
    output_->block_align = frameBytes_;
    output_->bit_rate = static_cast<int64_t>(frameBytes_) * 8 * decoder_->sample_rate;
}

// The FFmpeg free functions accept null pointers, so this also suits an object whose constructor
// returned early.
DecodedPcmReader::~DecodedPcmReader() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_parameters_free(&output_);
    avcodec_free_context(&decoder_);
}

void DecodedPcmReader::interleave(const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    const int64_t frames = frame->nb_samples;
    buffer_.resize(static_cast<size_t>(frames * frameBytes_));
    uint8_t* out = buffer_.data();
    const bool planar = av_sample_fmt_is_planar(format_);
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Planar sound has one plane per channel, indexed by frame alone; packed sound has a
            // single plane. In packed stereo, frame 10 of channel 1 is sample 21.
            const uint8_t* sample = planar ? frame->extended_data[c] + i * sourceBytes_
                                           : frame->extended_data[0] + (i * channels + c) * sourceBytes_;
            std::memcpy(out, sample + sourceOffset_, sampleBytes_);
            out += sampleBytes_;
        }
    }
}

// Returns 1 with a filled run, or a negative code. It sets error_ only for a format change, which
// is how read() tells that failure from the decoder's own codes.
int DecodedPcmReader::receive(PcmRun* run) {
    const int result = avcodec_receive_frame(decoder_, frame_);
    if (result < 0) return result;
    // The output parameters and frameBytes_ were fixed at construction, so a frame of another
    // format or channel count would not fit them.
    if (frame_->format != format_ || frame_->ch_layout.nb_channels * sampleBytes_ != frameBytes_) {
        av_frame_unref(frame_);
        error_ = "the audio changes its sample format midway";
        return AVERROR_INVALIDDATA;
    }
    interleave(frame_);
    run->data = buffer_.data();
    run->frames = frame_->nb_samples;
    // Positions count the frames decoded so far, not timestamps, so successive runs join without
    // gaps or overlaps.
    run->first = nextFrame_;
    nextFrame_ += frame_->nb_samples;
    av_frame_unref(frame_);
    return 1;
}

int DecodedPcmReader::read(PcmRun* run) {
    if (!ok()) return AVERROR(EINVAL);
    for (;;) {
        const int received = receive(run);
        if (received == 1 || (received < 0 && !error_.empty())) return received;
        if (received == AVERROR_EOF) return 0;
        if (received != AVERROR(EAGAIN)) {
            error_ = "cannot decode the audio: " + ffmpegErrorText(received);
            return received;
        }
        // Once the decoder is being drained there is no more input to give it, so a request for
        // more means the end.
        if (draining_) return 0;
        const int read = av_read_frame(input_, packet_);
        if (read == AVERROR_EOF) {
            draining_ = true;
            // A null packet tells the decoder that the input is over; the loop then collects the
            // frames it still holds back.
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (read < 0) {
            error_ = "cannot read the audio: " + ffmpegErrorText(read);
            return read;
        }
        if (packet_->stream_index == stream_->index) {
            // A packet is sent only after the decoder has asked for input, so it is never refused
            // for want of room.
            const int sent = avcodec_send_packet(decoder_, packet_);
            // Skipping a damaged packet would move all later sound earlier.
            if (sent < 0) {
                av_packet_unref(packet_);
                error_ = "cannot decode the audio: " + ffmpegErrorText(sent);
                return sent;
            }
        }
        av_packet_unref(packet_);
    }
}

}  // namespace brindle::media
