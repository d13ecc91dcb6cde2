// The new movie as a value: the whole video track of the movie and, placed by
// the matching offset (and played at the speed that undoes a clock drift), a
// range of the recorder file's first audio track. It refers to the two files
// and copies no media; the export renders it.
#pragma once

#include <optional>
#include <string>

#include "audio_placement.h"
#include "media_asset.h"
#include "media_time.h"

namespace brindle::media {

// One range of one source track, placed on the new movie's timeline.
struct CompositionTrack {
    std::string sourcePath;
    int sourceStreamIndex = -1;  // the stream's index in the source container
    TimeRange sourceRange;       // times on the source track, from its start
    MediaTime insertTime = MediaTime::zero();  // where sourceRange.start lands
    // Seconds of source per second of movie; not 1 only for a recording whose
    // clock runs apart from the camera's.
    double speed = 1.0;

    friend bool operator==(const CompositionTrack&, const CompositionTrack&) = default;
};

struct Composition {
    CompositionTrack video;  // the whole track, at time 0
    // The recorder's sound; absent when the placement leaves nothing to insert
    // (the movie is then silent).
    std::optional<CompositionTrack> audio;
    // The movie's own first sound track goes in too, its packets unchanged, as
    // a second track that is not played by default: a guide for the editor
    // and a backup where the recorder missed something.
    bool keepCameraSound = false;

    MediaTime duration() const { return video.sourceRange.duration; }
};

// Class-level media utilities, under the names the rest of the program knows.
class doo {
public:
    // The movie's first video track whole, and the first audio track of
    // audioPath placed by offset (landmark frames, see placeAudio). Fails, with
    // a log line that says why, when the movie has no video track or the audio
    // file no audio track.
    static std::optional<Composition> createCompositionWithSourceVideoFile(const std::string& videoPath,
                                                                           const std::string& audioPath,
                                                                           float offset);
    // The same with the recording placed exactly: the offset in seconds,
    // rounded to the recording's own sample, and its drift undone.
    static std::optional<Composition> createCompositionWithSourceVideoFile(const std::string& videoPath,
                                                                           const std::string& audioPath,
                                                                           const RecordingTiming& timing);
    // The same from the two files as they were probed (MediaAsset::open):
    // neither is opened again.
    static std::optional<Composition> createCompositionWithSourceVideoFile(const MediaAsset& video,
                                                                           const MediaAsset& audio,
                                                                           const RecordingTiming& timing);

    // The home folder of the process's real user as the user database records
    // it; empty when the user has no entry.
    static std::string RealHomeDirectory();
};

}  // namespace brindle::media
