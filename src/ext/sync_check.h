// The check every new movie passes before it gets its name: its new sound
// compared with the movie's own camera sound at several points from start to
// end. A movie whose sound does not line up is not published.
#pragma once

#include <string>

#include "sync_verdict.h"

namespace brindle::media {
class SoundWindowReader;
}

namespace brindle::ext {

struct SyncVerdict {
    bool inSync = false;
    // When !inSync, for the summary, e.g. "the recording does not line up
    // with the camera's sound after 3 s".
    std::string why;
    double worstLagSeconds = 0;  // the largest lag measured at a checked point
    int pointsChecked = 0;       // points with a clear correlation peak
};

// Compares the first audio track of writtenPath (the new movie, still under
// its temporary name) with the sound of moviePath (the camera's movie).
SyncVerdict checkAgainstCameraSound(const std::string& moviePath, const std::string& writtenPath);
// The same with the camera's sound read through `camera`, opened here (every
// track mixed) unless it is open already, as after the alignment.
SyncVerdict checkAgainstCameraSound(media::SoundWindowReader& camera, const std::string& moviePath,
                                    const std::string& writtenPath);

}  // namespace brindle::ext
