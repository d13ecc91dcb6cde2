#include "composition_remux.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "copied_audio_source.h"
#include "decoded_pcm_reader.h"
#include "direct_pcm_reader.h"
#include "drift_corrected_reader.h"
#include "input_limits.h"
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
    } else if (const std::string problem = outsideRealMedia(input.context.get()); !problem.empty()) {
        *error = "\"" + track.sourcePath + "\" is refused: " + problem;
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

// Where a packet lies on the movie's timeline, for progress reports only.
double secondsAt(const AVPacket* packet, AVRational base) {
    const int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    return time == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(time) * av_q2d(base);
}

// Room in the index for the metadata the new movie keeps: its text, and a
// timecode track's boxes.
int64_t metadataBytes(const AVFormatContext* source, const AVStream* video) {
    int64_t bytes = 1024;
    for (const AVDictionary* metadata : {source->metadata, video->metadata}) {
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
            bytes += 32 + static_cast<int64_t>(strlen(entry->key) + strlen(entry->value));
    }
    return bytes;
}

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace

CompositionRemux::CompositionRemux(const Composition& composition, bool reserveIndexRoom) {
    planVideo(composition.video);
    if (ok() && composition.audio) planAudio(*composition.audio);
    if (ok() && composition.keepCameraSound) planCameraSound(composition.video);
    if (!ok()) return;

    const bool countsKnown = videoPackets_ >= 0 && (!audio_ || audioPackets_ >= 0) && cameraPackets_ >= 0;
    const int64_t indexBytes =
        indexBytesFor(std::max<int64_t>(videoPackets_, 0) + std::max<int64_t>(audioPackets_, 0) + cameraPackets_,
                      setupBytes_);
    // The muxer takes the room as a 32-bit number.
    const bool fits = indexBytes < (int64_t{1} << 30);
    reservedIndexBytes_ = reserveIndexRoom && countsKnown && fits ? indexBytes : 0;
    estimatedLength_ += indexBytes;
}

CompositionRemux::~CompositionRemux() = default;

PlannedMovie CompositionRemux::planned() const {
    return {video_ ? static_cast<int>(video_->parameters()->codec_id) : 0, audio_ != nullptr, camera_ != nullptr};
}

void CompositionRemux::planVideo(const CompositionTrack& track) {
    videoInput_ = openTrack(track, AVMEDIA_TYPE_VIDEO, &error_);
    if (!videoInput_.ok()) return;
    video_ = std::make_unique<VideoPacketSource>(videoInput_.context.get(), track.sourceStreamIndex);
    const AVStream* stream = video_->stream();
    // The metadata kept and the timecode track it may bring go in the index too.
    setupBytes_ += stream->codecpar->extradata_size + metadataBytes(videoInput_.context.get(), stream);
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

// The movie's first sound track, whole and where it lies on the movie's
// timeline, packet for packet.
void CompositionRemux::planCameraSound(const CompositionTrack& video) {
    cameraInput_ = openMediaInput(video.sourcePath, InputUse::withoutPictures);
    if (!cameraInput_.ok()) {
        error_ = cameraInput_.error;
        return;
    }
    AVFormatContext* input = cameraInput_.context.get();
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        log::linef("%s has no sound of its own to keep", video.sourcePath.c_str());
        return;
    }
    const AVStream* stream = input->streams[index];
    setupBytes_ += stream->codecpar->extradata_size;
    if (const std::optional<IndexedStream> indexed = completeIndexOf(input, stream)) {
        cameraPackets_ = indexed->packets;
        estimatedLength_ += indexed->bytes;
    } else {
        cameraPackets_ = -1;
        estimatedLength_ += fileSize(cameraInput_);
    }
    // A range that starts, and is inserted, before any packet: every packet,
    // the priming ones before the timeline's start too, keeps its time.
    constexpr int64_t kBeforeAnyPacket = INT64_MIN / 4;
    camera_ = std::make_unique<CopiedAudioSource>(input, index, kBeforeAnyPacket, INT64_MAX, kBeforeAnyPacket);
}

RemuxOutcome CompositionRemux::writeTo(const std::string& path, const std::atomic<bool>& cancel,
                                       const MediaProgress& progress) {
    RemuxOutcome outcome;
    if (!ok()) {
        outcome.error = error_;
        return outcome;
    }
    MovieWriter writer(path, estimatedLength_);
    struct Lane {
        PacketSource* source;
        int out;
        PacketPtr packet;
        int state = 0;
    };
    std::vector<Lane> lanes;
    lanes.push_back({video_.get(), writer.addStream(video_->parameters(), video_->timeBase(), video_->stream()),
                     PacketPtr(av_packet_alloc())});
    writer.keepMetadataOf(videoInput_.context.get(), video_->stream(), lanes.front().out);
    if (audio_) {
        lanes.push_back({audio_.get(), writer.addStream(audio_->parameters(), audio_->timeBase()),
                         PacketPtr(av_packet_alloc())});
        writer.describeSoundTrack(lanes.back().out, "Recorder sound", true);
    }
    if (camera_) {
        lanes.push_back({camera_.get(), writer.addStream(camera_->parameters(), camera_->timeBase()),
                         PacketPtr(av_packet_alloc())});
        writer.describeSoundTrack(lanes.back().out, "Camera sound", !audio_);
    }
    for (const Lane& lane : lanes) {
        if (!lane.packet) {
            outcome.error = "out of memory";
            return outcome;
        }
    }
    if (!writer.start(reservedIndexBytes_)) {
        outcome.error = writer.error();
        return outcome;
    }

    for (Lane& lane : lanes) lane.state = lane.source->next(lane.packet.get());
    double furthest = 0;  // the tracks' timestamps interleave; reports only grow
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            outcome.status = RemuxOutcome::Status::cancelled;
            return outcome;
        }
        // The earliest packet goes next; on a tie, the earlier track.
        Lane* next = nullptr;
        for (Lane& lane : lanes)
            if (lane.state > 0 && (!next || !goesFirst(next->packet.get(), next->source->timeBase(),
                                                      lane.packet.get(), lane.source->timeBase())))
                next = &lane;
        if (!next) break;
        const double reached = secondsAt(next->packet.get(), next->source->timeBase());
        const bool written = writer.write(next->packet.get(), next->out, next->source->timeBase());
        if (written && progress && reached > furthest) progress(furthest = reached);
        next->state = next->source->next(next->packet.get());
        if (!written) {
            outcome.error = writer.error();
            return outcome;
        }
    }
    for (const Lane& lane : lanes) {
        av_packet_unref(lane.packet.get());
        if (lane.state < 0) {
            outcome.error = lane.source->error();
            return outcome;
        }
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
