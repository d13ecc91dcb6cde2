/*
 * Turns a snapshot of a job's progress into one line of text and a fraction of the current stage.
 * describeProgress takes the fraction from stageAmount, picks the words by the same stage and adds
 * the time left at the end. Nothing is kept between calls, and the fraction starts afresh with
 * each stage.
 */
#include "progress_text.h"

#include <algorithm>
#include <cmath>

#include "log.h"

namespace brindle::ext {
namespace {

using Stage = SyncJob::Progress::Stage;

std::string count(int done, int total, const char* noun) {
    return log::format("%d of %d %s", done, total, noun);
}

}  // namespace

std::string clockText(double seconds) {
    // Rounding before the split carries over: 59.6 gives "1:00", not "0:60".
    const long whole = std::lround(std::max(0.0, seconds));
    if (whole >= 3600) return log::format("%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return log::format("%ld:%02ld", whole / 60, whole % 60);
}

std::string timeLeftText(double seconds) {
    if (seconds < 60) {
        // Rounds up to steps of five, at least 5: 41 gives 45, and 0 or less gives 5.
        const long rounded = std::max(5L, static_cast<long>(std::ceil(seconds / 5) * 5));
        return log::format("about %ld s left", rounded);
    }
    const long minutes = std::lround(seconds / 60);
    // Tests the rounded minutes: 5376 s is 89.6 min, rounds to 90 and reads "about 1 h 30 min
    // left".
    if (minutes < 90) return log::format("about %ld min left", minutes);
    return log::format("about %ld h %ld min left", minutes / 60, minutes % 60);
}

StageAmount stageAmount(const SyncJob::Progress& p) {
    switch (p.stage()) {
        case Stage::analysing:
            // Without a known length of sound, as when every clip came from the cache, files are
            // counted instead.
            if (p.sound.total > 0) return {p.sound.done, p.sound.total};
            return {static_cast<double>(p.analysed), static_cast<double>(p.clips)};
        case Stage::matching: return {static_cast<double>(p.moviesPlaced), static_cast<double>(p.exportsStarted)};
        case Stage::writing: return {p.movies.done, p.movies.total};
        case Stage::checking: return {static_cast<double>(p.exportsEnded), static_cast<double>(p.exportsStarted)};
        case Stage::finished: break;
    }
    return {1, 1};
}

ProgressText describeProgress(const SyncJob::Progress& p, std::optional<double> secondsLeft) {
    const StageAmount amount = stageAmount(p);
    ProgressText text;
    // A total of 0 counts as a full stage, which also avoids dividing by zero.
    text.fraction = amount.total > 0 ? std::clamp(amount.done / amount.total, 0.0, 1.0) : 1.0;
    switch (p.stage()) {
        case Stage::analysing:
            text.line = "Analysing sound: ";
            if (p.sound.total > 0)
                text.line += clockText(p.sound.done) + " of " + clockText(p.sound.total) + ", ";
            text.line += count(p.analysed, p.clips, "files done");
            break;
        case Stage::matching:
            text.line = "Matching: " + count(p.moviesPlaced, p.exportsStarted, "recordings placed");
            break;
        case Stage::writing:
            text.line = "Writing movies: " + clockText(p.movies.done) + " of " + clockText(p.movies.total);
            break;
        case Stage::checking:
            text.line = "Checking the new movies: " + count(p.exportsEnded, p.exportsStarted, "done");
            break;
        case Stage::finished: text.line = "Done"; break;
    }
    if (secondsLeft && p.stage() != Stage::finished) text.line += ", " + timeLeftText(*secondsLeft);
    return text;
}

}  // namespace brindle::ext
