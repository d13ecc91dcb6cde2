// What became of one movie of a sync job, for the command line's summary:
// the matched recording, where it lies (offset and clock drift) and the output
// file, or why there is none.
#pragma once

#include <string>

namespace brindle::ext {

struct MovieOutcome {
    enum class Kind {
        exporting,        // export started, not ended yet
        exported,         // output written
        noAudioSelected,  // the selection held no audio-only file
        noMatch,          // compared with every recording, none matched
        strengthNotSet,   // no match, and no strength is stored
        outputExists,     // a file already lies at the output path; left untouched
        exportFailed,     // composition or export failed
        notInSync,        // written, but its sound did not line up with the camera's: not published
        paired,           // a dry run: matched and placed, nothing written
    };

    std::string moviePath;
    Kind kind = Kind::noMatch;
    std::string audioPath;   // the matched recording, when there was a match
    float offsetFrames = 0;  // the matcher's offset, landmark frames of 24 ms, when there was a match
    double offsetSeconds = 0;  // where the recording was placed: refined, in seconds
    bool driftMeasured = false;  // the sound was correlated, so driftPpm holds a measurement
    double driftPpm = 0;       // the clock drift measured between recording and movie
    bool driftApplied = false;   // the drift was corrected in the new sound
    bool driftDoubtful = false;  // measured beyond what devices do: reported, not corrected
    std::string outputPath;  // where the output goes or would go
    std::string whyNotInSync;  // notInSync: what the check against the camera's sound found
    std::string whyFailed;     // exportFailed: what stopped the composition or the export
};

// Plain words for a kind, as the summary prints them.
const char* describe(MovieOutcome::Kind kind);

}  // namespace brindle::ext
