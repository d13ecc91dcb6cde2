// What became of one movie of a sync job, for the command line's summary:
// the matched recording, the offset and the output file, or why there is none.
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
    };

    std::string moviePath;
    Kind kind = Kind::noMatch;
    std::string audioPath;   // the matched recording, when there was a match
    float offsetFrames = 0;  // landmark frames of 24 ms, when there was a match
    std::string outputPath;  // where the output goes or would go
};

// Plain words for a kind, as the summary prints them.
const char* describe(MovieOutcome::Kind kind);

}  // namespace brindle::ext
