/*
 * Words the end of a sync for a person. printSummary walks the job's clips, then its movie
 * outcomes; describeOutcome builds each movie's line from describePlacement and whyNotWritten, and
 * isFailure picks the movie lines that remain when only failures are wanted. whyNoSound and
 * whyNotWritten also supply the reasons in the JSON document.
 */
#include "sync_summary.h"

#include <sys/stat.h>
#include <unistd.h>

#include "cli_support.h"
#include "log.h"

namespace brindle::cli {

const char* whyNoSound(const std::string& path) {
    struct stat st {};
    // Looks at the file as it is now, not as it was when probed. The folder test precedes the
    // access test because a readable folder would pass the latter and be reported as having no
    // sound track.
    if (stat(path.c_str(), &st) != 0) return "no such file";
    if (S_ISDIR(st.st_mode)) return "a folder: select the files in it";
    if (access(path.c_str(), R_OK) != 0) return "cannot be read";
    return "no sound track";
}

std::string describePlacement(const ext::MovieOutcome& o) {
    std::string text = log::format("%+.3f s", o.offsetSeconds);
    // The applied flag wins over the doubtful one; a drift with neither is not mentioned. An
    // applied drift of 12.4 gives "(drift +12 ppm, corrected)".
    if (o.driftApplied) text += log::format(" (drift %+.0f ppm, corrected)", o.driftPpm);
    else if (o.driftDoubtful) text += log::format(" (drift %+.0f ppm, doubtful, not corrected)", o.driftPpm);
    return text;
}

std::string whyNotWritten(const ext::MovieOutcome& o) {
    using Kind = ext::MovieOutcome::Kind;
    switch (o.kind) {
        case Kind::exported:
        case Kind::paired: return "";
        case Kind::notInSync: return o.whyNotInSync;
        case Kind::outputExists: return "output file already exists: " + displayPath(o.outputPath);
        case Kind::exportFailed:
            return "export to " + displayPath(o.outputPath) + " failed: " +
                   (o.whyFailed.empty() ? std::string("no cause was given (see journalctl -t dubext)") : o.whyFailed);
        case Kind::exporting: return "the export did not end";
        // These three have no output file to name, so the general description of the kind will do.
        case Kind::noAudioSelected:
        case Kind::noMatch:
        case Kind::strengthNotSet: break;
    }
    return ext::describe(o.kind);
}

std::string describeOutcome(const ext::MovieOutcome& o) {
    using Kind = ext::MovieOutcome::Kind;
    if (o.audioPath.empty()) return "not written (" + whyNotWritten(o) + ")";
    const std::string placed = displayPath(o.audioPath) + " at " + describePlacement(o);
    if (o.kind == Kind::exported) return placed + " -> " + displayPath(o.outputPath);
    if (o.kind == Kind::paired) return placed + " -> " + displayPath(o.outputPath) + " (dry run: not written)";
    return placed + ", not written: " + whyNotWritten(o);
}

bool isFailure(const ext::MovieOutcome& o) {
    using Kind = ext::MovieOutcome::Kind;
    // noMatch, noAudioSelected and strengthNotSet do not count, so printSummary leaves those
    // movies out when onlyFailures is set.
    return o.kind == Kind::notInSync || o.kind == Kind::outputExists || o.kind == Kind::exportFailed ||
           o.kind == Kind::exporting;
}

void printSummary(const ext::SyncJob& job, std::ostream& out, bool onlyFailures) {
    for (const auto& clip : job.objectArray) {
        // Analysis problems are printed even with onlyFailures; a cache problem is not, as it
        // costs only the analysis next time.
        if (!clip->analysisProblem.empty())
            out << displayPath(clip->filePath) << ": could not be analysed: " << clip->analysisProblem << "\n";
        else if (!clip->cacheProblem.empty() && !onlyFailures)
            out << displayPath(clip->filePath) << ": analysed, but not cached for next time: "
                << clip->cacheProblem << "\n";
    }
    if (!onlyFailures) {
        for (const std::string& path : job.earlierOutputs)
            out << displayPath(path) << ": skipped (an earlier output of this tool)\n";
        for (const auto& clip : job.objectArray)
            if (clip->numberOfAudioTracks == 0)
                out << displayPath(clip->filePath) << ": skipped (" << whyNoSound(clip->filePath) << ")\n";
    }
    const std::vector<ext::MovieOutcome> outcomes = job.outcomes();
    if (outcomes.empty() && !onlyFailures) out << "No movie (a file with picture and sound) was selected.\n";
    for (const ext::MovieOutcome& o : outcomes)
        if (!onlyFailures || isFailure(o)) out << displayPath(o.moviePath) << ": " << describeOutcome(o) << "\n";
}

}  // namespace brindle::cli
