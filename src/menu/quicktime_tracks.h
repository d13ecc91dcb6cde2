// The kinds of track in a QuickTime or ISO base media file (.mov, .mp4, .m4a,
// .3gp and the cameras' own names for them), from the handler of each track
// in the movie header box.
#pragma once

#include <optional>

#include "file_bytes.h"
#include "track_kinds.h"

namespace brindle::ext {

// The file starts with a box the media layer reads as such a file.
bool startsAsQuickTime(const unsigned char* head, size_t n);

// nullopt where the media layer might read the file otherwise (see
// containerTrackKinds).
std::optional<TrackKinds> quickTimeTrackKinds(const FileBytes& file);

}  // namespace brindle::ext
