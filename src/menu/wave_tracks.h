// The kinds of track in a WAVE file (RIFF, RF64, BW64): one sound track
// whenever it holds its format and data chunks and nothing the media layer
// would show as a picture.
#pragma once

#include <optional>

#include "file_bytes.h"
#include "track_kinds.h"

namespace brindle::ext {

// The file starts as a WAVE file the media layer reads as one.
bool startsAsWave(const unsigned char* head, size_t n);

// nullopt where the media layer might read the file otherwise (see
// containerTrackKinds).
std::optional<TrackKinds> waveTrackKinds(const FileBytes& file);

}  // namespace brindle::ext
