/*
 * Checks the header fields of an opened file against the limits and puts the first one outside
 * them into words; an empty string means none was found. For a sound track the rate and channel
 * count come first; then any picture or sound track has its start, relative to the earliest, and
 * its end checked. The container's own length comes last.
 */
#include "input_limits.h"

#include <algorithm>
#include <limits>

#include "log.h"

namespace brindle::media {
namespace {

// An attached cover is a video stream too; counting it would let its start time shift the earliest
// start.
bool isPictureOrSound(const AVStream* stream) {
    const AVMediaType type = stream->codecpar->codec_type;
    const bool cover = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    return (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && !cover;
}

double secondsOf(int64_t count, AVRational base) { return static_cast<double>(count) * av_q2d(base); }

std::string trackName(const AVStream* stream) {
    return log::format("%s track %d", stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "picture" : "sound",
                       stream->index);
}

std::string hours(double seconds) { return log::format("%.0f hours", seconds / 3600); }

std::string lengthOutside(double seconds) {
    return "its length field says " + hours(seconds) + ", longer than the " + hours(kLongestSeconds) +
           " of any real take";
}

}  // namespace

// The limits themselves pass: 5000 Hz is accepted, 4999 Hz and any negative rate are not.
std::string soundFieldsOutside(int sampleRate, int channels) {
    // Zero means not stated: the decoder finds it, and it is checked then.
    if (sampleRate != 0 && (sampleRate < kLowestSampleRate || sampleRate > kHighestSampleRate))
        return log::format("its sample rate field says %d Hz, outside the %d to %d Hz of real sound", sampleRate,
                           kLowestSampleRate, kHighestSampleRate);
    if (channels < 0 || channels > kMostChannels)
        return log::format("its channel count field says %d, outside the 1 to %d channels of real sound", channels,
                           kMostChannels);
    return {};
}

std::string outsideRealMedia(const AVFormatContext* context) {
    // A length guessed from the bit rate is no field of the file, and reading
    // stops where its data does.
    const bool lengthsStated = context->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    // Stays infinite when no track states a start, but is then never used: only a track with a
    // stated start subtracts it.
    double earliest = std::numeric_limits<double>::infinity();
    // The earliest start needs a pass of its own, as it may belong to a track later in the list.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (isPictureOrSound(stream) && stream->start_time != AV_NOPTS_VALUE)
            earliest = std::min(earliest, secondsOf(stream->start_time, stream->time_base));
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!isPictureOrSound(stream)) continue;
        const AVCodecParameters* codec = stream->codecpar;
        std::string problem;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO)
            problem = soundFieldsOutside(codec->sample_rate, codec->ch_layout.nb_channels);
        if (problem.empty()) {
            // Starts count from the earliest one, so an offset shared by the tracks does not
            // matter: 3600 s and 3605 s become 0 and 5.
            const double start = stream->start_time != AV_NOPTS_VALUE
                                     ? secondsOf(stream->start_time, stream->time_base) - earliest
                                     : 0.0;
            // An unstated or guessed length counts as 0, which leaves only the start to check.
            const double length = lengthsStated && stream->duration != AV_NOPTS_VALUE && stream->duration > 0
                                      ? secondsOf(stream->duration, stream->time_base)
                                      : 0.0;
            if (start > kLongestSeconds)
                problem = "its start field puts it " + hours(start) + " after the file's first track";
            else if (start + length > kLongestSeconds)
                problem = lengthOutside(length);
        }
        if (!problem.empty()) return trackName(stream) + ": " + problem;
    }
    const double stated = static_cast<double>(context->duration) / AV_TIME_BASE;
    // Catches a length that only the container states. The duration counts microseconds, so
    // 259200000000 is 72 hours and still passes.
    if (lengthsStated && context->duration != AV_NOPTS_VALUE && stated > kLongestSeconds)
        return lengthOutside(stated);
    return {};
}

}  // namespace brindle::media
