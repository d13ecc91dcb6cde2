// A cheap look at a movie the export has just written, before it gets its
// name: it must hold the picture and the sound the composition meant, and the
// sound must span the picture. It catches a broken write, not a wrong offset.
#pragma once

#include <string>

namespace brindle::media {

// What the export set out to write, as it planned it from the sources it had
// opened (CompositionRemux::planned): the check reads only the new movie.
struct PlannedMovie {
    int videoCodec = 0;          // the source picture track's codec (an AVCodecID); 0: not known
    bool recorderSound = false;  // the recording's sound, placed as the first sound track
    bool cameraSound = false;    // the camera's own sound after it
};

// Empty when the file at path holds one video track of the source's codec,
// one sound track exactly when the recording's is placed (and the camera's
// after it when kept), and the placed sound as long as the picture to within
// a frame; otherwise what is wrong.
std::string checkWrittenMovie(const std::string& path, const PlannedMovie& planned);

}  // namespace brindle::media
