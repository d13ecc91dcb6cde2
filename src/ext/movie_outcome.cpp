/*
 * Maps each outcome kind to fixed text; the strings are literals, so callers never free them.
 */
#include "movie_outcome.h"

namespace brindle::ext {

const char* describe(MovieOutcome::Kind kind) {
    switch (kind) {
        case MovieOutcome::Kind::exporting: return "export still running";
        case MovieOutcome::Kind::exported: return "written";
        case MovieOutcome::Kind::noAudioSelected: return "no audio-only file selected";
        case MovieOutcome::Kind::noMatch: return "no match";
        case MovieOutcome::Kind::strengthNotSet: return "strength not set";
        case MovieOutcome::Kind::outputExists: return "output file already exists";
        case MovieOutcome::Kind::exportFailed: return "export failed";
        case MovieOutcome::Kind::notInSync: return "not in sync with the camera's sound";
        case MovieOutcome::Kind::paired: return "matched; not written (dry run)";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new kind lacks its text.
    return "";
}

}  // namespace brindle::ext
