// The kinds of track in a camera's or a recorder's file, read from the
// container's own structure (QuickTime / ISO base media boxes, RIFF and RF64
// WAVE chunks) without the media libraries, which take longer to load than
// the menu may wait. It answers only where its reading cannot differ from the
// media layer's; every other file is left to the media layer.
#pragma once

#include <optional>
#include <string>

#include "track_kinds.h"

namespace brindle::ext {

// The kinds of track the media layer would find in the file, or nullopt when
// the file is in another container or holds anything that leaves a doubt (a
// compressed movie header, chapter pictures, a track of an unknown kind, a
// damaged structure).
std::optional<TrackKinds> containerTrackKinds(const std::string& path);

}  // namespace brindle::ext
