// PCM sound for the export, exact to the sample: a stretch of real silent
// samples up to the insert time (some editors ignore a start given only in
// the edit list), then the recording's frames from the first one of the range
// to the last, then silence again up to the picture's end, so that the sound
// track spans the picture; regrouped into packets of a fixed length.
#pragma once

#include <memory>

#include "composition.h"
#include "packet_source.h"
#include "pcm_reader.h"

namespace brindle::media {

struct PcmCut {
    int64_t silentFrames = 0;  // silence before the recording, on the new timeline
    int64_t firstFrame = 0;    // first frame of the recording that is used
    int64_t frames = 0;        // how many frames of the recording are used
    int64_t totalFrames = 0;   // the whole track, silence after the recording included
};

// The frames at rate of the composition's audio track: silence up to its
// insert time, the range (as many frames as it covers in the movie, however
// fast it plays), silence up to soundEnd, the end of the picture.
PcmCut pcmCutFor(const CompositionTrack& track, int rate, const MediaTime& soundEnd);

class PcmAudioSource : public PacketSource {
public:
    PcmAudioSource(std::unique_ptr<PcmReader> reader, PcmCut cut);

    int next(AVPacket* packet) override;
    const AVCodecParameters* parameters() const override { return reader_->parameters(); }
    AVRational timeBase() const override { return AVRational{1, reader_->parameters()->sample_rate}; }

    // Frames per packet, and so the packet count the export will write.
    int64_t framesPerPacket() const { return framesPerPacket_; }
    static int64_t packetCount(const PcmCut& cut, int64_t framesPerPacket);
    static int64_t framesPerPacketFor(int sampleRate);

private:
    int emit(AVPacket* packet, int64_t frames, bool silent);
    int takeRecording(AVPacket* packet);

    std::unique_ptr<PcmReader> reader_;
    PcmCut cut_;
    int64_t framesPerPacket_;
    int64_t written_ = 0;  // frames written so far, silence included
    int64_t taken_ = 0;    // frames of the recording taken so far
    PcmRun run_;
    int64_t runUsed_ = 0;  // frames of run_ already consumed
    bool sought_ = false;
    bool ended_ = false;
    bool recordingDone_ = false;
};

}  // namespace brindle::media
