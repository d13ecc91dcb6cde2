/*
 * Tells a file's container from its first 16 bytes, trying QuickTime before WAVE, and lets the
 * matching parser find the tracks; an unreadable or unrecognised file gives no value.
 */
#include "container_tracks.h"

#include "file_bytes.h"
#include "quicktime_tracks.h"
#include "wave_tracks.h"

namespace brindle::ext {

std::optional<TrackKinds> containerTrackKinds(const std::string& path) {
    const FileBytes file(path);
    unsigned char head[16];
    if (!file.ok() || !file.read(0, head, sizeof head)) return std::nullopt;
    if (startsAsQuickTime(head, sizeof head)) return quickTimeTrackKinds(file);
    if (startsAsWave(head, sizeof head)) return waveTrackKinds(file);
    return std::nullopt;
}

}  // namespace brindle::ext
