#include "composition_remux.h"

#include <algorithm>

#include "decoded_pcm_reader.h"
#include "direct_pcm_reader.h"
#include "drift_corrected_reader.h"
#include "log.h"
#include "movie_index_estimate.h"
#include "movie_writer.h"
#include "pcm_audio_source.h"
#include "time_arithmetic.h"
#include "video_packet_source.h"

namespace brindle::media {
namespace {

// Compressed codecs a QuickTime movie carries as they are.
bool isCarriedCompressed(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_AAC: case AV_CODEC_ID_ALAC: case AV_CODEC_ID_MP3: case AV_CODEC_ID_AC3:
        return true;
    default:
        return false;
    }
}

// Opens the track's file and checks that the track is there; the reason in
// *error when not.
OpenedInput openTrack(const CompositionTrack& track, AVMediaType type, std::string* error) {
    OpenedInput input = openMediaInput(track.sourcePath);
    if (!input.ok()) {
        *error = input.error;
        return input;
    }
    const int index = track.sourceStreamIndex;
    if (index < 0 || index >= static_cast<int>(input.context->nb_streams) ||
        input.context->streams[index]->codecpar->codec_type != type) {
        *error = std::string("no ") + av_get_media_type_string(type) + " track " + std::to_string(index) +
                 " in \"" + track.sourcePath + "\"";
        input.context.reset();
    }
    return input;
}

int64_t fileSize(const OpenedInput& input) {
    const int64_t size = input.context->pb ? avio_size(input.context->pb) : 0;
    return size > 0 ? size : 0;
}

// The source's packet with the smaller decoding time goes first, so that the
// movie interleaves its tracks without buffering either.
bool goesFirst(const AVPacket* a, AVRational aBase, const AVPacket* b, AVRational bBase) {
    const int64_t aTime = a->dts != AV_NOPTS_VALUE ? a->dts : a->pts;
    const int64_t bTime = b->dts != AV_NOPTS_VALUE ? b->dts : b->pts;
    if (aTime == AV_NOPTS_VALUE || bTime == AV_NOPTS_VALUE) return aTime == AV_NOPTS_VALUE;
    return av_compare_ts(aTime, aBase, bTime, bBase) <= 0;
}

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace

CompositionRemux::CompositionRemux(const Composition& composition, bool reserveIndexRoom) {
    planVideo(composition.video);
    if (ok() && composition.audio) planAudio(*composition.audio);
    if (!ok()) return;

    const bool countsKnown = videoPackets_ >= 0 && (!audio_ || audioPackets_ >= 0);
    const int64_t indexBytes = indexBytesFor(std::max<int64_t>(videoPackets_, 0) + std::max<int64_t>(audioPackets_, 0),
                                             setupBytes_);
    // The muxer takes the room as a 32-bit number.
    const bool fits = indexBytes < (int64_t{1} << 30);
    reservedIndexBytes_ = reserveIndexRoom && countsKnown && fits ? indexBytes : 0;
    estimatedLength_ += indexBytes;
}

CompositionRemux::~CompositionRemux() = default;

void CompositionRemux::planVideo(const CompositionTrack& track) {
    videoInput_ = openTrack(track, AVMEDIA_TYPE_VIDEO, &error_);
    if (!videoInput_.ok()) return;
    video_ = std::make_unique<VideoPacketSource>(videoInput_.context.get(), track.sourceStreamIndex);
    const AVStream* stream = video_->stream();
    setupBytes_ += stream->codecpar->extradata_size;
    // The sound track ends with the last picture: on the new timeline the
    // picture starts where its packets are moved to and lasts its own length.
    pictureEnd_ = track.sourceRange.duration;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        const int64_t end = start - timelineStart(videoInput_.context.get(), stream->time_base) + stream->duration;
        if (end > 0) pictureEnd_ = MediaTime::make(end * stream->time_base.num, stream->time_base.den);
    }
    if (const std::optional<IndexedStream> indexed = completeIndexOf(videoInput_.context.get(), stream)) {
        videoPackets_ = indexed->packets;
        estimatedLength_ += indexed->bytes;
    } else {
        estimatedLength_ += fileSize(videoInput_);
    }
}

// The recording always goes in as PCM: a compressed one cut at its packets
// could be off by up to a packet, so it is decoded, without loss beyond what
// its codec lost, and then cut to the sample like any PCM.
void CompositionRemux::planAudio(const CompositionTrack& track) {
    audioInput_ = openTrack(track, AVMEDIA_TYPE_AUDIO, &error_);
    if (!audioInput_.ok()) return;
    AVFormatContext* input = audioInput_.context.get();
    AVStream* stream = input->streams[track.sourceStreamIndex];
    const AVCodecID codec = stream->codecpar->codec_id;

    std::unique_ptr<PcmReader> reader;
    if (isCarriedLinearPcm(codec)) {
        reader = std::make_unique<DirectPcmReader>(input, stream->index);
    } else {
        auto decoded = std::make_unique<DecodedPcmReader>(input, stream->index);
        if (!decoded->ok()) {
            error_ = "the sound of \"" + track.sourcePath + "\" cannot be written to a movie: " + decoded->error();
            return;
        }
        log::linef(isCarriedCompressed(codec)
                       ? "The sound of %s is %s: it is written as lossless %s, so that it lands on the exact sample"
                       : "The sound of %s is %s, which a QuickTime movie cannot carry: it is written as lossless %s",
                   track.sourcePath.c_str(), avcodec_get_name(codec), avcodec_get_name(decoded->parameters()->codec_id));
        reader = std::move(decoded);
    }
    const int rate = reader->parameters()->sample_rate;
    if (rate <= 0 || reader->frameBytes() <= 0) {
        error_ = "the sound of \"" + track.sourcePath + "\" has no sample rate or sample size";
        return;
    }
    const PcmCut cut = pcmCutFor(track, rate, pictureEnd_);
    if (track.speed != 1.0) {
        auto corrected = std::make_unique<DriftCorrectedReader>(std::move(reader), track.speed, cut.firstFrame);
        if (!corrected->ok()) {
            error_ = "the sound of \"" + track.sourcePath + "\": " + corrected->error();
            return;
        }
        log::linef("The sound of %s is played at %.6f times its speed to keep time with the camera",
                   track.sourcePath.c_str(), track.speed);
        reader = std::move(corrected);
    }
    const int64_t frameBytes = reader->frameBytes();
    audioPackets_ = PcmAudioSource::packetCount(cut, PcmAudioSource::framesPerPacketFor(rate));
    estimatedLength_ += cut.totalFrames * frameBytes;
    audio_ = std::make_unique<PcmAudioSource>(std::move(reader), cut);
}

RemuxOutcome CompositionRemux::writeTo(const std::string& path, const std::atomic<bool>& cancel) {
    RemuxOutcome outcome;
    if (!ok()) {
        outcome.error = error_;
        return outcome;
    }
    MovieWriter writer(path);
    const int videoOut = writer.addStream(video_->parameters(), video_->timeBase(), video_->stream());
    const int audioOut = audio_ ? writer.addStream(audio_->parameters(), audio_->timeBase()) : -1;
    PacketPtr videoPacket(av_packet_alloc());
    PacketPtr audioPacket(av_packet_alloc());
    if (!videoPacket || !audioPacket) {
        outcome.error = "out of memory";
        return outcome;
    }
    if (!writer.start(reservedIndexBytes_)) {
        outcome.error = writer.error();
        return outcome;
    }

    int videoState = video_->next(videoPacket.get());
    int audioState = audio_ ? audio_->next(audioPacket.get()) : 0;
    while (videoState > 0 || audioState > 0) {
        if (cancel.load(std::memory_order_relaxed)) {
            outcome.status = RemuxOutcome::Status::cancelled;
            return outcome;
        }
        const bool videoNext = videoState > 0 && (audioState <= 0 || goesFirst(videoPacket.get(), video_->timeBase(),
                                                                              audioPacket.get(), audio_->timeBase()));
        bool written;
        if (videoNext) {
            written = writer.write(videoPacket.get(), videoOut, video_->timeBase());
            videoState = video_->next(videoPacket.get());
        } else {
            written = writer.write(audioPacket.get(), audioOut, audio_->timeBase());
            audioState = audio_->next(audioPacket.get());
        }
        if (!written) {
            outcome.error = writer.error();
            return outcome;
        }
    }
    av_packet_unref(videoPacket.get());
    av_packet_unref(audioPacket.get());
    if (videoState < 0 || audioState < 0) {
        outcome.error = videoState < 0 ? video_->error() : audio_->error();
        return outcome;
    }
    if (!writer.finish()) {
        outcome.error = writer.error();
        outcome.indexRoomShort = writer.indexRoomShort();
        return outcome;
    }
    outcome.status = RemuxOutcome::Status::completed;
    return outcome;
}

}  // namespace brindle::media
