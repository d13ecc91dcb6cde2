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

int PcmAudioSource::emit(AVPacket* packet, int64_t frames, const uint8_t* data) {
    const int64_t bytes = frames * reader_->frameBytes();
    const int allocated = av_new_packet(packet, static_cast<int>(bytes));
    if (allocated < 0) {
        error_ = "out of memory";
        return allocated;
    }
    if (data)
        std::memcpy(packet->data, data, static_cast<size_t>(bytes));
    else
        std::memset(packet->data, silenceByte(reader_->parameters()->codec_id), static_cast<size_t>(bytes));
    packet->pts = packet->dts = written_;
    packet->duration = frames;
    packet->flags |= AV_PKT_FLAG_KEY;
    written_ += frames;
    return 1;
}

// Moves frames of the range from the reader into pending_ until a packet's
// worth is there or the range or the recording ends.
int PcmAudioSource::fill() {
    const int frameBytes = reader_->frameBytes();
    while (!ended_ && static_cast<int64_t>(pending_.size()) < framesPerPacket_ * frameBytes && taken_ < cut_.frames) {
        if (runUsed_ >= run_.frames) {
            const int read = reader_->read(&run_);
            if (read < 0) {
                error_ = reader_->error();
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
        const int64_t available = run_.frames - runUsed_;
        const int64_t room = framesPerPacket_ - static_cast<int64_t>(pending_.size()) / frameBytes;
        const int64_t take = std::min({available, room, cut_.frames - taken_});
        if (take <= 0) continue;
        const uint8_t* from = run_.data + runUsed_ * frameBytes;
        pending_.insert(pending_.end(), from, from + take * frameBytes);
        runUsed_ += take;
        taken_ += take;
    }
    return 0;
}

int PcmAudioSource::next(AVPacket* packet) {
    if (written_ < cut_.silentFrames)
        return emit(packet, std::min(framesPerPacket_, cut_.silentFrames - written_), nullptr);
    if (!recordingDone_) {
        if (!sought_) {
            sought_ = true;
            reader_->seekNear(cut_.firstFrame);
        }
        const int filled = fill();
        if (filled < 0) return filled;
        if (!pending_.empty()) {
            const int64_t frames = static_cast<int64_t>(pending_.size()) / reader_->frameBytes();
            const int result = emit(packet, frames, pending_.data());
            pending_.clear();
            return result;
        }
        // The range is used up, or the recording ended before its stated
        // length: silence from here, so the sound still ends with the picture.
        recordingDone_ = true;
    }
    if (written_ < cut_.totalFrames)
        return emit(packet, std::min(framesPerPacket_, cut_.totalFrames - written_), nullptr);
    return 0;
}

}  // namespace brindle::media
