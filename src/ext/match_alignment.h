// The offset of a match made exact: the landmark matcher's offset (24 ms
// steps) refined to the sample by correlating the movie's sound with the
// recording's, and the two clocks' drift measured over the whole overlap.
#pragma once

#include <string>

namespace brindle::media {
class SoundWindowReader;
}

namespace brindle::ext {

struct MatchAlignment {
    // Sign as everywhere: (time of a sound in the recording) - (time of the same
    // sound in the movie). With drift, the recording's time for movie time t is
    //   t + offsetSeconds + driftPpm * 1e-6 * t.
    double offsetSeconds = 0;
    double driftPpm = 0;
    bool refined = false;        // false: the matcher's offset, kept (see note)
    bool driftApplied = false;   // the drift moves the sound by more than 1 ms over the movie
    bool driftDoubtful = false;  // measured beyond what real devices do: reported, not applied
    std::string note;            // for the log: what was measured, or why nothing was
    int windowsTried = 0;        // windows of the last pass measured
    int windowsClear = 0;        // of them, those with a clear peak the fit kept

    // The sound itself bears the offset out: most of the windows spread over
    // the overlap show a clear correlation peak on one line.
    bool confirmed() const { return refined && windowsClear >= 2 && 2 * windowsClear >= windowsTried; }
};

// Refines coarseOffsetSeconds (the matcher's offset in seconds) for the movie
// and the recording at these paths; never fails: without a clear correlation
// peak the coarse offset comes back with refined == false.
MatchAlignment alignMatch(const std::string& moviePath, const std::string& recordingPath,
                          double coarseOffsetSeconds);
// The same with the movie's sound read through `movie`, which is opened here
// (every track mixed) unless it is open already, and stays open: the sync
// check reads its windows of the movie through the same reader.
MatchAlignment alignMatch(media::SoundWindowReader& movie, const std::string& moviePath,
                          const std::string& recordingPath, double coarseOffsetSeconds);

}  // namespace brindle::ext
