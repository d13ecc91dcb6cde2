// The export's engine: renders a composition into a QuickTime movie by
// copying packets. The movie's pictures are the source's packets unchanged;
// the sound is the recording as PCM cut to the sample (its own packets when it
// is PCM, else decoded without loss), resampled only to undo a clock drift,
// with silence wherever it does not reach, from the first picture to the
// last. The index goes before the media.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "composition.h"
#include "media_input.h"
#include "media_progress.h"
#include "packet_source.h"
#include "written_movie_check.h"

namespace brindle::media {

class VideoPacketSource;

struct RemuxOutcome {
    // withheld: written, but the check before publishing turned it down.
    enum class Status { completed, failed, cancelled, withheld };
    Status status = Status::failed;
    std::string error;         // when failed or withheld
    bool indexRoomShort = false;  // the reserved index room did not suffice
};

class CompositionRemux {
public:
    // Opens the composition's sources and decides how each track is written.
    // Check ok(); error() says what is wrong with the sources.
    explicit CompositionRemux(const Composition& composition, bool reserveIndexRoom = true);
    ~CompositionRemux();
    CompositionRemux(const CompositionRemux&) = delete;
    CompositionRemux& operator=(const CompositionRemux&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // What the movie will take on disk, roughly: media plus index.
    int64_t estimatedLength() const { return estimatedLength_; }
    // The bytes reserved for the index at the front; 0 when the index is
    // moved there after writing instead.
    int64_t reservedIndexBytes() const { return reservedIndexBytes_; }

    // What the movie will hold, for the check of what was written.
    PlannedMovie planned() const;

    // Writes the movie into path, an empty file of our own. Polls cancel
    // between packets and tells progress (when given) the seconds of the
    // movie written so far. Call once.
    RemuxOutcome writeTo(const std::string& path, const std::atomic<bool>& cancel,
                         const MediaProgress& progress = {});

private:
    void planVideo(const CompositionTrack& track);
    void planAudio(const CompositionTrack& track);
    void planCameraSound(const CompositionTrack& video);

    OpenedInput videoInput_;
    OpenedInput audioInput_;
    std::unique_ptr<VideoPacketSource> video_;
    std::unique_ptr<PacketSource> audio_;
    OpenedInput cameraInput_;
    std::unique_ptr<PacketSource> camera_;  // the movie's own sound, when kept
    int64_t cameraPackets_ = 0;
    int64_t videoPackets_ = -1;  // -1: unknown
    int64_t audioPackets_ = -1;
    int64_t setupBytes_ = 0;
    int64_t estimatedLength_ = 0;
    int64_t reservedIndexBytes_ = 0;
    MediaTime pictureEnd_;  // where the sound track ends
    std::string error_;
};

}  // namespace brindle::media
