/*
 * Turns one audio track of a file into a stream of mono float samples at a chosen rate, pulled
 * through read() after open() has succeeded. read() hands out the leading silence, then what lies
 * in pending_, and calls step() when that buffer is empty. step() takes a decoded frame or reads
 * one packet; the channels are averaged into mono_, and consumeMono() resamples them into
 * pending_. Errors travel up as false, with error_ and code_ set by fail(), and leave read() as
 * -1.
 */
#include "audio_track_reader.h"

#include <algorithm>
#include <cstring>

#include "channel_average.h"
#include "input_limits.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace brindle::media {

AudioTrackReader::~AudioTrackReader() {
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
}

bool AudioTrackReader::fail(int code, const std::string& what) {
    code_ = code;
    error_ = what;
    return false;
}

bool AudioTrackReader::open(const std::string& path, int streamIndex, int outputRate,
                            int64_t leadingSilence) {
    path_ = path;
    streamIndex_ = streamIndex;
    outputRate_ = outputRate;
    silenceLeft_ = std::max<int64_t>(0, leadingSilence);
    OpenedInput input = openMediaInput(path, InputUse::withoutPictures);
    if (!input.ok()) return fail(input.code, input.error);
    input_ = std::move(input.context);
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= input_->nb_streams)
        return fail(AVERROR_STREAM_NOT_FOUND, "no such track in \"" + path + "\"");
    // Other streams are skipped by the demuxer instead of being read and dropped.
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        input_->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVStream* stream = input_->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(AVERROR_DECODER_NOT_FOUND, std::string("no decoder for the ") +
                                                   avcodec_get_name(stream->codecpar->codec_id) +
                                                   " sound of \"" + path + "\"");
    decoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!decoder_ || !packet_ || !frame_) return fail(AVERROR(ENOMEM), "out of memory");
    int result = avcodec_parameters_to_context(decoder_, stream->codecpar);
    if (result >= 0) {
        // The stream's parameters carry no time base, so the decoder is told it here, before it is
        // opened.
        decoder_->pkt_timebase = stream->time_base;
        result = avcodec_open2(decoder_, codec, nullptr);
    }
    if (result < 0)
        return fail(result, "cannot decode the sound of \"" + path + "\": " + ffmpegErrorText(result));
    readsBytesDirectly_ = averagesPcmBytes(decoder_->codec_id) && decoder_->ch_layout.nb_channels > 0;
    return true;
}

bool AudioTrackReader::resample(const float* in, int count) {
    // This is an upper bound, so pending_ is grown by it and cut back to what was made: with 100
    // samples waiting, room for 1000 and 960 made, it ends at 1060.
    const int capacity = swr_get_out_samples(resampler_, count);
    if (capacity < 0) return fail(capacity, "resampling failed: " + ffmpegErrorText(capacity));
    const size_t before = pending_.size();
    pending_.resize(before + static_cast<size_t>(capacity));
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + before);
    const auto* source = reinterpret_cast<const uint8_t*>(in);
    // A null input makes the resampler give up the samples it still holds back; flushResampler()
    // relies on this.
    const int made = swr_convert(resampler_, &out, capacity, in ? &source : nullptr, count);
    if (made < 0) {
        pending_.resize(before);
        return fail(made, "resampling failed: " + ffmpegErrorText(made));
    }
    pending_.resize(before + static_cast<size_t>(made));
    return true;
}

bool AudioTrackReader::flushResampler() {
    if (!resampler_) return true;
    const bool flushed = resample(nullptr, 0);
    swr_free(&resampler_);
    return flushed;
}

bool AudioTrackReader::consume(const AVFrame* frame) {
    if (!averageChannels(frame, mono_))
        return fail(AVERROR_PATCHWELCOME, "unknown sample format in \"" + path_ + "\"");
    return consumeMono(frame->sample_rate, frame->ch_layout.nb_channels);
}

// A packet the decoder would only copy (or widen) into a frame is averaged
// straight from its bytes. Anything the decoder treats specially (a packet
// with side data such as samples to skip, one marked for discarding or as
// corrupt, a size that is not whole frames) goes to the decoder instead, and
// so does everything after it: the decoder holds nothing back, so the sound
// goes on seamlessly either way.
bool AudioTrackReader::consumePacketDirectly(const AVPacket* packet) {
    if (!readsBytesDirectly_) return false;
    const int channels = decoder_->ch_layout.nb_channels;
    // One sample for all channels: 16-bit stereo gives 2 * 16 / 8 = 4, so a packet of 4096 bytes
    // holds 1024 frames, while one of 4098 goes to the decoder. A result of 0 is sorted out below
    // before the remainder would divide by it.
    const int frameBytes = channels * av_get_bits_per_sample(decoder_->codec_id) / 8;
    const bool special = packet->side_data_elems > 0 || (packet->flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT));
    if (special || frameBytes <= 0 || packet->size < frameBytes || packet->size % frameBytes != 0) {
        readsBytesDirectly_ = false;
        return false;
    }
    // Set here because such a packet never becomes a frame in step(); without it, damage at the
    // end could fail a track that gave sound.
    decodedAny_ = true;
    averagePcmBytes(decoder_->codec_id, packet->data, channels, packet->size / frameBytes, mono_);
    return true;
}

bool AudioTrackReader::consumeMono(int sampleRate, int channels) {
    if (mono_.empty()) return true;
    if (sampleRate <= 0)
        return fail(AVERROR_INVALIDDATA, "sound without a sample rate in \"" + path_ + "\"");
    // The container's fields were checked on opening; a codec states its own.
    if (const std::string problem = soundFieldsOutside(sampleRate, channels); !problem.empty())
        return fail(AVERROR_INVALIDDATA, "the sound of \"" + path_ + "\": " + problem);
    // When the rate changes, say from 44100 to 48000, the old resampler's tail goes into pending_
    // before the new sound, so the order is kept.
    if (resampler_ && sampleRate != resamplerInputRate_ && !flushResampler()) return false;
    if (!resampler_) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        int result = swr_alloc_set_opts2(&resampler_, &mono, AV_SAMPLE_FMT_FLT, outputRate_, &mono,
                                         AV_SAMPLE_FMT_FLT, sampleRate, 0, nullptr);
        if (result >= 0) result = swr_init(resampler_);
        if (result < 0) return fail(result, "cannot resample: " + ffmpegErrorText(result));
        resamplerInputRate_ = sampleRate;
    }
    return resample(mono_.data(), static_cast<int>(mono_.size()));
}

// Advances decoding by one packet or one frame; false on an error.
bool AudioTrackReader::step() {
    // Frames are taken out before another packet is read, since one packet may hold several;
    // AVERROR(EAGAIN) means that the decoder needs more input.
    int result = avcodec_receive_frame(decoder_, frame_);
    if (result == 0) {
        decodedAny_ = true;
        const bool consumed = consume(frame_);
        av_frame_unref(frame_);
        return consumed;
    }
    if (result == AVERROR_EOF) {
        // The end of the track settles earlier damage: three damaged packets and nothing decoded
        // fail here, while one good packet among them lets the track end normally.
        finished_ = true;
        if (!decodedAny_ && lastDamage_ != 0) return damaged(lastDamage_);
        return flushResampler();
    }
    if (result != AVERROR(EAGAIN)) return damaged(result);
    // The decoder asks for input that will not come, so the track ends here instead of being asked
    // for again.
    if (inputEnded_) {
        finished_ = true;
        return flushResampler();
    }

    result = av_read_frame(input_.get(), packet_);
    if (result == AVERROR_EOF) {
        inputEnded_ = true;
        // A null packet starts draining: the following steps fetch the frames that the decoder
        // still holds.
        avcodec_send_packet(decoder_, nullptr);
        return true;
    }
    if (result < 0)
        return fail(result, "cannot read \"" + path_ + "\": " + ffmpegErrorText(result));
    if (packet_->stream_index == streamIndex_) {
        if (consumePacketDirectly(packet_)) {
            av_packet_unref(packet_);
            return consumeMono(decoder_->sample_rate, decoder_->ch_layout.nb_channels);
        }
        result = avcodec_send_packet(decoder_, packet_);
        av_packet_unref(packet_);
        if (result < 0 && result != AVERROR(EAGAIN)) return damaged(result);
        return true;
    }
    av_packet_unref(packet_);
    return true;
}

// A damaged packet costs its own few milliseconds of sound, as in any player,
// and the rest of the track still counts; a track of which nothing at all can
// be decoded is a failure, not a silent file.
bool AudioTrackReader::damaged(int code) {
    // Lack of memory is not the fault of one packet, so it fails at once; other codes are only
    // remembered while input remains, for step() to judge at the end.
    if (code == AVERROR(ENOMEM) || ((finished_ || inputEnded_) && !decodedAny_))
        return fail(code, "cannot decode the sound of \"" + path_ + "\": " + ffmpegErrorText(code));
    lastDamage_ = code;
    return true;
}

// Returns fewer than count samples only at the end of the track, which extractAudioToWav() relies
// on, and -1 on an error even if part of out is already filled.
long AudioTrackReader::read(float* out, long count) {
    long filled = 0;
    // With 5000 samples of silence left and a count of 4096, the first call returns silence alone
    // and decodes nothing; the second starts with the other 904.
    while (filled < count && silenceLeft_ > 0) {
        out[filled++] = 0.0f;
        --silenceLeft_;
    }
    while (filled < count) {
        const size_t available = pending_.size() - pendingStart_;
        if (available > 0) {
            const size_t take = std::min(available, static_cast<size_t>(count - filled));
            std::memcpy(out + filled, pending_.data() + pendingStart_, take * sizeof(float));
            filled += static_cast<long>(take);
            pendingStart_ += take;
            continue;
        }
        // Both are reset together: a pendingStart_ beyond the size would make the unsigned
        // difference above wrap round.
        pending_.clear();
        pendingStart_ = 0;
        // Asked only once pending_ is empty, so the resampler's last samples are handed out before
        // the end.
        if (finished_) break;
        // A step may yield no samples, as when a packet was only sent to the decoder, so the loop
        // looks at pending_ again.
        if (!step()) return -1;
    }
    return filled;
}

}  // namespace brindle::media
