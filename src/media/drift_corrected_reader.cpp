#include "drift_corrected_reader.h"

#include <algorithm>
#include <cmath>

#include "media_input.h"
#include "pcm_samples.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace brindle::media {
namespace {

// A long windowed-sinc filter: the resampling only nudges the rate by parts
// per million, so the sound must come through it unchanged.
constexpr int kFilterSize = 64;
// Output frames are checked against the ideal position once per this many
// source frames at most.
constexpr int64_t kStepFrames = 4096;

}  // namespace

DriftCorrectedReader::DriftCorrectedReader(std::unique_ptr<PcmReader> source, double speed, int64_t firstFrame)
    : source_(std::move(source)), speed_(speed), firstFrame_(std::max<int64_t>(firstFrame, 0)) {
    const AVCodecParameters* codec = source_->parameters();
    channels_ = codec->ch_layout.nb_channels;
    rate_ = codec->sample_rate;
    if (!convertiblePcm(codec->codec_id) || channels_ <= 0 || rate_ <= 0 || !(speed > 0)) {
        error_ = std::string("cannot correct the clock drift of ") + avcodec_get_name(codec->codec_id) + " sound";
        return;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels_);
    int result = swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_DBL, rate_, &layout, AV_SAMPLE_FMT_DBL,
                                     rate_, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (result >= 0) {
        // Equal rates would skip the resampler; the rate is steered below, so
        // it must run, with its full phase resolution (a rate step of a few
        // hundredths of a ppm) rather than the one an exact 1:1 ratio needs.
        av_opt_set_int(resampler_, "flags", SWR_FLAG_RESAMPLE, 0);
        av_opt_set_int(resampler_, "exact_rational", 0, 0);
        av_opt_set_int(resampler_, "filter_size", kFilterSize, 0);
        result = swr_init(resampler_);
    }
    if (result < 0) error_ = "cannot set up the resampler: " + ffmpegErrorText(result);
}

DriftCorrectedReader::~DriftCorrectedReader() { swr_free(&resampler_); }

// Gives frames to the resampler (null data flushes it), first steering it so
// that its outputs land where they belong: output n at source frame
// n * speed. Where it stands is what was fed less what it still holds, to a
// thousandth of a frame; the rate for the next stretch is the drift plus
// whatever closes the remaining gap over a few steps, so rounding never adds
// up over a long take. Returns the frames made, or a negative error code.
int DriftCorrectedReader::feed(const uint8_t* data, int64_t frames) {
    const int64_t count = frames * channels_;
    if (data) {
        in_.resize(static_cast<size_t>(count));
        pcmToDoubles(source_->parameters()->codec_id, data, count, in_.data());
        const int64_t delayMilli = swr_get_delay(resampler_, int64_t{rate_} * 1000);
        const double reached = static_cast<double>(fed_) - static_cast<double>(delayMilli) / 1000.0;
        const double gap = reached - static_cast<double>(made_) * speed_;
        constexpr double kHorizon = 4.0 * kStepFrames;
        const double stretch = std::ldexp(1.0, 24);
        const double delta = stretch * (1.0 - speed_ + gap / kHorizon);
        const int result = swr_set_compensation(resampler_, static_cast<int>(std::lround(delta)),
                                                static_cast<int>(stretch));
        if (result < 0) {
            error_ = "cannot steer the resampler: " + ffmpegErrorText(result);
            return result;
        }
    }
    const int capacity = swr_get_out_samples(resampler_, static_cast<int>(frames)) + 16;
    out_.resize(static_cast<size_t>(capacity) * channels_);
    const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(in_.data())};
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(out_.data())};
    const int made = swr_convert(resampler_, out, capacity, data ? in : nullptr, static_cast<int>(frames));
    if (made < 0) {
        error_ = "cannot resample the audio: " + ffmpegErrorText(made);
        return made;
    }
    fed_ += frames;
    made_ += made;
    return made;
}

int DriftCorrectedReader::read(PcmRun* run) {
    if (!ok()) return AVERROR(EINVAL);
    if (!started_) {
        started_ = true;
        source_->seekNear(firstFrame_);
    }
    const AVCodecID codec = source_->parameters()->codec_id;
    for (;;) {
        int made = 0;
        if (pendingFrames_ > 0) {
            const int64_t frames = std::min(pendingFrames_, kStepFrames);
            made = feed(pending_, frames);
            pending_ += frames * frameBytes();
            pendingFrames_ -= frames;
        } else if (!sourceEnded_) {
            PcmRun in;
            const int read = source_->read(&in);
            if (read < 0) {
                error_ = source_->error();
                return read;
            }
            if (read == 0) {
                sourceEnded_ = true;
                continue;
            }
            // Frames before the first one wanted are passed over.
            const int64_t skip = std::clamp<int64_t>(firstFrame_ - in.first, 0, in.frames);
            pending_ = in.data + skip * frameBytes();
            pendingFrames_ = in.frames - skip;
            continue;
        } else {
            made = feed(nullptr, 0);
            if (made == 0) return 0;
        }
        if (made < 0) return made;
        if (made == 0) continue;
        bytes_.resize(static_cast<size_t>(made) * frameBytes());
        doublesToPcm(codec, out_.data(), int64_t{made} * channels_, bytes_.data());
        run->data = bytes_.data();
        run->frames = made;
        run->first = firstFrame_ + handedOut_;
        handedOut_ += made;
        return 1;
    }
}

}  // namespace brindle::media
