#include "media_asset.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "input_limits.h"
#include "media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

namespace brindle::media {
namespace {

bool isAttachedPicture(const AVStream* stream) {
    // Cover art of an MP3 or M4A arrives as a one-frame video stream; it is
    // no picture track, or every recording with a cover would pass for a movie.
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

MediaType typeOf(const AVStream* stream) {
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return isAttachedPicture(stream) ? MediaType::other : MediaType::video;
    case AVMEDIA_TYPE_AUDIO: return MediaType::audio;
    default: return MediaType::other;
    }
}

// A count of time-base units as a media time, exact where the time base allows.
MediaTime timeIn(int64_t count, AVRational base) {
    if (count == AV_NOPTS_VALUE || count <= 0 || base.num <= 0 || base.den <= 0)
        return MediaTime::zero();
    if (count <= std::numeric_limits<int64_t>::max() / base.num)
        return MediaTime::make(count * base.num, base.den);
    return MediaTime::make(av_rescale_q(count, base, AVRational{1, 1000000}), 1000000);
}

float rateOf(AVRational rate) {
    return (rate.num > 0 && rate.den > 0) ? static_cast<float>(av_q2d(rate)) : 0.0f;
}

float nominalFrameRate(const AVStream* stream) {
    const AVCodecParameters* codec = stream->codecpar;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
        const float average = rateOf(stream->avg_frame_rate);
        return average > 0 ? average : rateOf(stream->r_frame_rate);
    }
    if (codec->codec_type != AVMEDIA_TYPE_AUDIO || codec->sample_rate <= 0) return 0;
    // Audio counts packets: one per sample frame for PCM, one per codec frame
    // for codecs with a fixed frame size (AAC: 1024 samples).
    if (av_get_bits_per_sample(codec->codec_id) > 0) return static_cast<float>(codec->sample_rate);
    if (codec->frame_size > 0)
        return static_cast<float>(codec->sample_rate) / static_cast<float>(codec->frame_size);
    return 0;
}

std::optional<double> parseDate(const AVDictionary* metadata) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, "creation_time", nullptr, 0);
    if (!entry || !entry->value || !*entry->value) return std::nullopt;
    int64_t microseconds = 0;
    if (av_parse_time(&microseconds, entry->value, 0) < 0) return std::nullopt;
    return static_cast<double>(microseconds) / 1e6;
}

MediaTrack describe(const AVStream* stream) {
    const AVCodecParameters* codec = stream->codecpar;
    MediaTrack track;
    track.streamIndex = stream->index;
    track.type = typeOf(stream);
    track.codecName = avcodec_get_name(codec->codec_id);
    track.duration = timeIn(stream->duration, stream->time_base);
    track.nominalFrameRate = nominalFrameRate(stream);
    track.startKnown = stream->start_time != AV_NOPTS_VALUE;
    track.startTicks = track.startKnown ? stream->start_time : 0;
    track.timeBaseNum = stream->time_base.num;
    track.timeBaseDen = stream->time_base.den;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
        track.width = codec->width;
        track.height = codec->height;
    } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
        track.sampleRate = codec->sample_rate;
        track.channels = codec->ch_layout.nb_channels;
    }
    return track;
}

// The span from the earliest start of a picture or sound track to the latest
// end, exact: in the least common multiple of the tracks' time bases when it
// fits, else in microseconds. Zero when no track knows its length.
MediaTime spanOf(const std::vector<const AVStream*>& streams) {
    int64_t common = 1;
    bool known = false;
    for (const AVStream* stream : streams) {
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
        const AVRational base = stream->time_base;
        if (base.num <= 0 || base.den <= 0) return MediaTime::zero();
        known = true;
        common = common / std::gcd(common, int64_t{base.den}) * base.den;
        if (common > std::numeric_limits<int32_t>::max()) common = 1000000;
    }
    if (!known) return MediaTime::zero();
    const AVRational unit{1, static_cast<int>(common)};
    int64_t earliest = std::numeric_limits<int64_t>::max(), latest = 0;
    for (const AVStream* stream : streams) {
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        earliest = std::min(earliest, av_rescale_q(start, stream->time_base, unit));
        latest = std::max(latest, av_rescale_q(start + stream->duration, stream->time_base, unit));
    }
    return latest > earliest ? MediaTime::make(latest - earliest, unit.den) : MediaTime::zero();
}

}  // namespace

std::vector<MediaTrack> MediaAsset::tracksWithMediaType(MediaType type) const {
    std::vector<MediaTrack> found;
    for (const MediaTrack& track : tracks_)
        if (track.type == type) found.push_back(track);
    return found;
}

MediaAsset MediaAsset::open(const std::string& path) {
    MediaAsset asset;
    asset.path_ = path;
    try {
        OpenedInput input = openMediaInput(path, InputUse::withoutPictures);
        if (!input.ok()) {
            asset.error_ = input.error;
            asset.errorCode_ = input.code;
            return asset;
        }
        const AVFormatContext* context = input.context.get();
        asset.refusal_ = outsideRealMedia(context);
        std::optional<double> streamDate;
        std::vector<const AVStream*> media;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            MediaTrack track = describe(stream);
            if (track.type != MediaType::other) {
                media.push_back(stream);
                if (avcodec_find_decoder(stream->codecpar->codec_id)) asset.exportable_ = true;
                if (!streamDate) streamDate = parseDate(stream->metadata);
            }
            asset.tracks_.push_back(std::move(track));
        }
        asset.duration_ = spanOf(media);
        // Matroska gives no per-track length, only the container's.
        if (!media.empty() && asset.duration_ == MediaTime::zero())
            asset.duration_ = timeIn(context->duration, AV_TIME_BASE_Q);
        asset.creationDate_ = parseDate(context->metadata);
        if (!asset.creationDate_) asset.creationDate_ = streamDate;
    } catch (const std::exception& failure) {
        // Only allocation can throw here; the asset then stays without media.
        asset = MediaAsset();
        asset.path_ = path;
        asset.error_ = failure.what();
        asset.errorCode_ = AVERROR(ENOMEM);
    }
    return asset;
}

}  // namespace brindle::media
