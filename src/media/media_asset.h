// Probing of a media file: its tracks in file order, where each starts, its
// duration as an exact rational, the nominal frame rate of a track, the
// container's creation date, whether its media can be read and whether its
// header is one real media can have. Any path gives an asset; a file that is
// missing, unreadable, truncated beyond repair or not media is an asset
// without tracks. A job probes each file once and carries the asset: the clip,
// the extraction and the composition read it instead of opening the file again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media_time.h"

namespace brindle::media {

enum class MediaType { video, audio, other };

struct MediaTrack {
    int streamIndex = -1;        // index of the stream in the container
    MediaType type = MediaType::other;
    std::string codecName;       // FFmpeg's short name, e.g. "h264", "aac", "pcm_s24le"
    MediaTime duration;          // in the stream's own time base; zero when unknown
    float nominalFrameRate = 0;  // video: frames per second; audio: packets per second
    int width = 0, height = 0;   // video only
    int sampleRate = 0;          // audio only
    int channels = 0;            // audio only
    // Where the track starts, in ticks of its time base (timeBaseNum /
    // timeBaseDen seconds each); startKnown is false when the container
    // does not say.
    int64_t startTicks = 0;
    bool startKnown = false;
    int timeBaseNum = 0, timeBaseDen = 1;
};

class MediaAsset {
public:
    // Opens and probes the file synchronously; never throws.
    static MediaAsset open(const std::string& path);

    const std::string& path() const { return path_; }

    // All tracks in the container's order (video, audio and others such as
    // subtitles or data).
    const std::vector<MediaTrack>& tracks() const { return tracks_; }
    // Video or audio tracks, in the container's order; possibly empty.
    std::vector<MediaTrack> tracksWithMediaType(MediaType type) const;

    // The end of the longest video or audio track, exact; MediaTime::zero()
    // when the file has no readable media.
    MediaTime duration() const { return duration_; }

    // The container's creation time in seconds since 1970 (UTC), if it has one.
    std::optional<double> creationDate() const { return creationDate_; }

    // At least one video or audio track whose codec can be decoded here.
    bool isExportable() const { return exportable_; }

    // Why the file could not be opened (empty when it was); for log lines,
    // with FFmpeg's (negative) error code when known.
    const std::string& error() const { return error_; }
    int errorCode() const { return errorCode_; }

    // Empty when the header is within what real media have (input_limits.h);
    // otherwise the first track and field that is not, in words.
    const std::string& refusal() const { return refusal_; }

private:
    std::string path_;
    std::vector<MediaTrack> tracks_;
    MediaTime duration_ = MediaTime::zero();
    std::optional<double> creationDate_;
    bool exportable_ = false;
    std::string error_;
    int errorCode_ = 0;
    std::string refusal_;
};

}  // namespace brindle::media
