#include "pcm_audio_source.h"

#include <algorithm>
#include <cstring>

#include "time_arithmetic.h"

namespace brindle::media {

PcmCut pcmCutFor(const CompositionTrack& track, int rate, const MediaTime& soundEnd) {
    PcmCut cut;
    cut.totalFrames = std::max<int64_t>(rescaleTime(soundEnd, 1, rate), 0);
    cut.silentFrames = std::clamp<int64_t>(rescaleTime(track.insertTime, 1, rate), 0, cut.totalFrames);
    const int64_t end = rescaleTime(placedEnd(track.insertTime, track.sourceRange.duration, track.speed), 1, rate);
    cut.frames = std::clamp<int64_t>(end - cut.silentFrames, 0, cut.totalFrames - cut.silentFrames);
    cut.firstFrame = rescaleTime(track.sourceRange.start, 1, rate);
    return cut;
}

int64_t PcmAudioSource::framesPerPacketFor(int sampleRate) {
    // A tenth of a second: large enough for few index entries, small enough
    // to interleave closely with the pictures.
    return std::max<int64_t>(sampleRate / 10, 1);
}

int64_t PcmAudioSource::packetCount(const PcmCut& cut, int64_t framesPerPacket) {
    const auto packets = [&](int64_t frames) { return (frames + framesPerPacket - 1) / framesPerPacket; };
    return packets(cut.silentFrames) + packets(cut.frames) +
           packets(std::max<int64_t>(cut.totalFrames - cut.silentFrames - cut.frames, 0));
}

PcmAudioSource::PcmAudioSource(std::unique_ptr<PcmReader> reader, PcmCut cut)
    : reader_(std::move(reader)), cut_(cut), framesPerPacket_(framesPerPacketFor(reader_->parameters()->sample_rate)) {}

// A new packet of frames at the current position: silence, or left for the
// caller to fill.
int PcmAudioSource::emit(AVPacket* packet, int64_t frames, bool silent) {
    const int64_t bytes = frames * reader_->frameBytes();
    const int allocated = av_new_packet(packet, static_cast<int>(bytes));
    if (allocated < 0) {
        error_ = "out of memory";
        return allocated;
    }
    if (silent) std::memset(packet->data, silenceByte(reader_->parameters()->codec_id), static_cast<size_t>(bytes));
    packet->pts = packet->dts = written_;
    packet->duration = frames;
    packet->flags |= AV_PKT_FLAG_KEY;
    written_ += frames;
    return 1;
}

// Copies frames of the range from the reader straight into a new packet, a
// packet's worth or what is left of the range or of the recording: 1 with a
// packet, 0 when nothing is left, or an error.
int PcmAudioSource::takeRecording(AVPacket* packet) {
    const int frameBytes = reader_->frameBytes();
    const int64_t wantedFrames = std::min(framesPerPacket_, cut_.frames - taken_);
    if (ended_ || wantedFrames <= 0) return 0;
    const int64_t packetStart = written_;
    const int made = emit(packet, wantedFrames, false);
    if (made < 0) return made;
    int64_t filled = 0;
    while (filled < wantedFrames) {
        if (runUsed_ >= run_.frames) {
            const int read = reader_->read(&run_);
            if (read < 0) {
                error_ = reader_->error();
                av_packet_unref(packet);
                return read;
            }
            if (read == 0) {
                ended_ = true;
                break;
            }
            runUsed_ = 0;
        }
        const int64_t wanted = cut_.firstFrame + taken_;
        const int64_t runStart = run_.first + runUsed_;
        if (runStart < wanted) runUsed_ = std::min(run_.frames, wanted - run_.first);
        const int64_t take = std::min(run_.frames - runUsed_, wantedFrames - filled);
        if (take <= 0) continue;
        std::memcpy(packet->data + filled * frameBytes, run_.data + runUsed_ * frameBytes,
                    static_cast<size_t>(take * frameBytes));
        runUsed_ += take;
        taken_ += take;
        filled += take;
    }
    // The recording ended before its stated length: the packet holds what it
    // gave, and the next one starts after it.
    if (filled < wantedFrames) {
        written_ = packetStart + filled;
        if (filled == 0) {
            av_packet_unref(packet);
            return 0;
        }
        av_shrink_packet(packet, static_cast<int>(filled * frameBytes));
        packet->duration = filled;
    }
    return 1;
}

int PcmAudioSource::next(AVPacket* packet) {
    if (written_ < cut_.silentFrames)
        return emit(packet, std::min(framesPerPacket_, cut_.silentFrames - written_), true);
    if (!recordingDone_) {
        if (!sought_) {
            sought_ = true;
            reader_->seekNear(cut_.firstFrame);
        }
        const int taken = takeRecording(packet);
        if (taken != 0) return taken;
        // The range is used up, or the recording ended before its stated
        // length: silence from here, so the sound still ends with the picture.
        recordingDone_ = true;
    }
    if (written_ < cut_.totalFrames)
        return emit(packet, std::min(framesPerPacket_, cut_.totalFrames - written_), true);
    return 0;
}

}  // namespace brindle::media
