#include "sound_window_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "channel_average.h"
#include "media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace brindle::media {
namespace {

// Decoding starts this long before a window: a compressed track needs a few
// frames before its first complete one, and the resampler its filter's length.
constexpr double kPreRoll = 0.25;
constexpr double kPostRoll = 0.05;

struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// One chosen track and the stretch of it decoded so far, at its own rate.
// Decoding goes on from where the last window left it, so windows read in
// order cost one pass over the file.
struct Track {
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    int rate = 0;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder;
    std::vector<float> decoded;  // mono, at `rate`, contiguous
    double decodedStart = 0;     // timeline time of decoded[0]
    bool timed = false;          // decodedStart is known
    bool ended = false;
    double decodedEnd() const { return decodedStart + static_cast<double>(decoded.size()) / rate; }
};

std::string codecError(const std::string& path, int code) {
    return "cannot decode the sound of \"" + path + "\": " + ffmpegErrorText(code);
}

// A whole buffer to another rate. The resampler makes up for its filter's
// delay itself: output 0 lies at the time of input 0. Fed in slices, so that
// its own buffers stay small.
bool resampleBuffer(const std::vector<float>& in, int inRate, int outRate, std::vector<float>& out) {
    constexpr int kSlice = 8192;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, outRate, &mono, AV_SAMPLE_FMT_FLT, inRate, 0,
                            nullptr) < 0)
        return false;
    std::unique_ptr<SwrContext, SwrFree> swr(raw);
    if (swr_init(swr.get()) < 0) return false;
    out.clear();
    out.reserve(static_cast<size_t>(static_cast<double>(in.size()) * outRate / inRate) + 64);
    size_t done = 0;
    while (true) {
        const int count = static_cast<int>(std::min<size_t>(kSlice, in.size() - done));
        const auto* inData = reinterpret_cast<const uint8_t*>(in.data() + done);
        const int room = swr_get_out_samples(swr.get(), count) + 64;
        const size_t before = out.size();
        out.resize(before + static_cast<size_t>(room));
        auto* outData = reinterpret_cast<uint8_t*>(out.data() + before);
        // An empty slice flushes what the filter still holds.
        const int made = swr_convert(swr.get(), &outData, room, count > 0 ? &inData : nullptr, count);
        if (made < 0) return false;
        out.resize(before + static_cast<size_t>(made));
        done += static_cast<size_t>(count);
        if (count == 0) return true;
    }
}

}  // namespace

struct SoundWindowReader::State {
    std::string path;
    FormatContextPtr input;
    double origin = 0;  // the earliest picture or sound, in the container's seconds
    double soundEnd = 0;
    // Every track's timestamps are finer than its samples: a seek lands on an
    // exact time. Otherwise (Matroska's milliseconds) samples are counted
    // from the file's start, as the extraction counts them.
    bool exactStamps = true;
    bool positioned = false;
    std::vector<Track> tracks;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
};

SoundWindowReader::SoundWindowReader() = default;
SoundWindowReader::~SoundWindowReader() = default;

int SoundWindowReader::nativeSampleRate() const {
    return state_ && !state_->tracks.empty() ? state_->tracks.front().rate : 0;
}

double SoundWindowReader::soundEndSeconds() const { return state_ ? state_->soundEnd : 0.0; }

bool SoundWindowReader::open(const std::string& path, SoundTracks which) {
    state_.reset();
    auto state = std::make_unique<State>();
    state->path = path;
    OpenedInput opened = openMediaInput(path, InputUse::withoutPictures);
    if (!opened.ok()) {
        error_ = opened.error;
        return false;
    }
    state->input = std::move(opened.context);
    AVFormatContext* context = state->input.get();
    if (!state->packet || !state->frame) {
        error_ = "out of memory";
        return false;
    }

    double earliest = std::numeric_limits<double>::infinity();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        const bool cover = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        stream->discard = AVDISCARD_ALL;
        if ((type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) || cover) continue;
        if (stream->start_time != AV_NOPTS_VALUE)
            earliest = std::min(earliest, stream->start_time * av_q2d(stream->time_base));
        if (type != AVMEDIA_TYPE_AUDIO) continue;
        if (which == SoundTracks::firstOnly && !state->tracks.empty()) continue;
        Track track;
        track.streamIndex = static_cast<int>(i);
        track.timeBase = stream->time_base;
        track.rate = stream->codecpar->sample_rate;
        state->tracks.push_back(std::move(track));
    }
    if (state->tracks.empty()) {
        error_ = "no sound in \"" + path + "\"";
        return false;
    }
    state->origin = std::isfinite(earliest) ? earliest : 0.0;

    for (Track& track : state->tracks) {
        AVStream* stream = context->streams[track.streamIndex];
        stream->discard = AVDISCARD_DEFAULT;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            error_ = std::string("no decoder for the ") + avcodec_get_name(stream->codecpar->codec_id) +
                     " sound of \"" + path + "\"";
            return false;
        }
        track.decoder.reset(avcodec_alloc_context3(codec));
        if (!track.decoder) {
            error_ = "out of memory";
            return false;
        }
        int result = avcodec_parameters_to_context(track.decoder.get(), stream->codecpar);
        if (result >= 0) {
            track.decoder->pkt_timebase = stream->time_base;
            result = avcodec_open2(track.decoder.get(), codec, nullptr);
        }
        if (result < 0) {
            error_ = codecError(path, result);
            return false;
        }
        if (track.rate <= 0) track.rate = track.decoder->sample_rate;
        if (track.rate <= 0) {
            error_ = "sound without a sample rate in \"" + path + "\"";
            return false;
        }
        if (av_cmp_q(track.timeBase, AVRational{1, track.rate}) > 0) state->exactStamps = false;
        double end = 0;
        if (stream->duration != AV_NOPTS_VALUE) {
            const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            end = (start + stream->duration) * av_q2d(stream->time_base) - state->origin;
        } else if (context->duration != AV_NOPTS_VALUE) {
            end = static_cast<double>(context->duration) / AV_TIME_BASE;
        }
        state->soundEnd = std::max(state->soundEnd, end);
    }
    state_ = std::move(state);
    error_.clear();
    return true;
}

bool SoundWindowReader::read(double startSeconds, double seconds, int sampleRate, align::SoundWindow& window) {
    window = align::SoundWindow{};
    window.sampleRate = sampleRate;
    window.startSeconds = startSeconds;
    if (!state_) {
        error_ = "no file open";
        return false;
    }
    if (sampleRate <= 0 || !(seconds > 0)) {
        error_ = "no such window";
        return false;
    }
    State& s = *state_;
    AVFormatContext* context = s.input.get();
    const double from = startSeconds - kPreRoll;
    const double until = startSeconds + seconds + kPostRoll;

    bool seek = !s.positioned;
    for (const Track& track : s.tracks) {
        // Nothing decoded since the last seek (it went past the end): start over.
        if (!track.timed || from < track.decodedStart) seek = true;
        // Far ahead, a seek is cheaper than decoding the way there.
        else if (s.exactStamps && from > track.decodedEnd() + 2.0) seek = true;
    }
    if (seek) {
        // Seeking to a time before the file's start lands on its first packet.
        const int64_t target = s.exactStamps ? static_cast<int64_t>(std::floor((from + s.origin) * AV_TIME_BASE))
                                             : std::numeric_limits<int64_t>::min();
        if (avformat_seek_file(context, -1, std::numeric_limits<int64_t>::min(), target, target, 0) < 0 &&
            avformat_seek_file(context, -1, std::numeric_limits<int64_t>::min(), 0, 0, 0) < 0) {
            error_ = "cannot seek in \"" + s.path + "\"";
            return false;
        }
        for (Track& track : s.tracks) {
            avcodec_flush_buffers(track.decoder.get());
            track.decoded.clear();
            track.timed = track.ended = false;
        }
        s.positioned = true;
    }

    // Drops what lies before the window, in whole samples.
    const auto trim = [&](Track& track) {
        if (!track.timed) return;
        const double before = std::floor((from - track.decodedStart) * track.rate);
        if (before <= 0) return;
        const size_t drop = std::min(track.decoded.size(), static_cast<size_t>(before));
        track.decoded.erase(track.decoded.begin(), track.decoded.begin() + static_cast<long>(drop));
        track.decodedStart += static_cast<double>(drop) / track.rate;
    };
    std::vector<float> mono;
    const auto take = [&](Track& track, const AVFrame* frame) -> bool {
        if (!averageChannels(frame, mono)) {
            error_ = "unknown sample format in \"" + s.path + "\"";
            return false;
        }
        if (mono.empty()) return true;
        if (frame->sample_rate > 0 && frame->sample_rate != track.rate) {
            // A rate change: the stretch ends where the first rate does.
            track.ended = true;
            return true;
        }
        // Containers round timestamps (Matroska to the millisecond): a frame
        // that starts within that rounding of where the previous one ended
        // follows it; only a real jump (a gap, lost packets) moves it.
        const int64_t stamp = frame->best_effort_timestamp;
        double time = track.timed ? track.decodedEnd() : 0.0;
        if (stamp != AV_NOPTS_VALUE) {
            const double stamped = stamp * av_q2d(track.timeBase) - s.origin;
            const double rounding = std::max(2 * av_q2d(track.timeBase), 0.001);
            if (!track.timed || std::fabs(stamped - time) > rounding) time = stamped;
        }
        if (!track.timed) {
            track.timed = true;
            track.decodedStart = time;
        }
        const int64_t at = std::llround((time - track.decodedStart) * track.rate);
        if (at < 0) return true;  // overlaps what came before: keep the first
        const size_t end = static_cast<size_t>(at) + mono.size();
        if (track.decoded.size() < end) track.decoded.resize(end, 0.0f);
        std::copy(mono.begin(), mono.end(), track.decoded.begin() + at);
        trim(track);
        return true;
    };
    const auto drain = [&](Track& track) -> bool {
        while (true) {
            const int result = avcodec_receive_frame(track.decoder.get(), s.frame.get());
            if (result != 0) return true;  // needs input, ended, or a damaged frame
            const bool ok = take(track, s.frame.get());
            av_frame_unref(s.frame.get());
            if (!ok) return false;
        }
    };
    const auto covered = [&] {
        return std::all_of(s.tracks.begin(), s.tracks.end(),
                           [&](const Track& t) { return t.ended || (t.timed && t.decodedEnd() >= until); });
    };

    for (Track& track : s.tracks) trim(track);
    while (!covered()) {
        const int result = av_read_frame(context, s.packet.get());
        if (result < 0) {
            for (Track& track : s.tracks) {
                avcodec_send_packet(track.decoder.get(), nullptr);
                if (!drain(track)) return false;
                track.ended = true;
            }
            if (result != AVERROR_EOF) {
                error_ = "cannot read \"" + s.path + "\": " + ffmpegErrorText(result);
                return false;
            }
            break;
        }
        for (Track& track : s.tracks) {
            if (track.ended || s.packet->stream_index != track.streamIndex) continue;
            // A damaged packet costs its own few milliseconds, as in any player.
            avcodec_send_packet(track.decoder.get(), s.packet.get());
            if (!drain(track)) {
                av_packet_unref(s.packet.get());
                return false;
            }
        }
        av_packet_unref(s.packet.get());
    }

    // Every track on the output rate; the first track's sample grid is the
    // window's, the others join it at the nearest sample.
    const size_t count = static_cast<size_t>(std::llround(seconds * sampleRate));
    window.samples.assign(count, 0.0f);
    bool gridChosen = false;
    double gridStart = startSeconds;
    std::vector<float> resampled;
    for (const Track& track : s.tracks) {
        if (!track.timed || track.decoded.empty()) continue;
        const std::vector<float>* samples = &track.decoded;
        if (track.rate != sampleRate) {
            if (!resampleBuffer(track.decoded, track.rate, sampleRate, resampled)) {
                error_ = "cannot resample the sound of \"" + s.path + "\"";
                return false;
            }
            samples = &resampled;
        }
        if (!gridChosen) {
            gridChosen = true;
            const double steps = std::ceil((startSeconds - track.decodedStart) * sampleRate - 1e-6);
            gridStart = track.decodedStart + steps / sampleRate;
        }
        const int64_t shift = std::llround((gridStart - track.decodedStart) * sampleRate);
        for (size_t k = 0; k < count; ++k) {
            const int64_t j = static_cast<int64_t>(k) + shift;
            if (j >= 0 && j < static_cast<int64_t>(samples->size())) window.samples[k] += (*samples)[j];
        }
    }
    window.startSeconds = gridStart;
    return true;
}

}  // namespace brindle::media
