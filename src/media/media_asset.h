// Probing of a media file: its tracks in file order, its duration as an exact
// rational, the nominal frame rate of a track, the container's creation date and
// whether its media can be read. Any path gives an asset; a file that is missing,
// unreadable, truncated beyond repair or not media is an asset without tracks.
#pragma once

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

    // Why the file could not be opened (empty when it was); for log lines.
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::vector<MediaTrack> tracks_;
    MediaTime duration_ = MediaTime::zero();
    std::optional<double> creationDate_;
    bool exportable_ = false;
    std::string error_;
};

}  // namespace brindle::media
