// The job's progress in words, for the terminal and the desktop
// notification alike: the stage, how far it has got against the whole
// (seconds of sound or of movie, or a count) and the time left when known.
#pragma once

#include <optional>
#include <string>

#include "sync_job.h"

namespace brindle::ext {

struct ProgressText {
    double fraction = 0;  // of the current stage, 0 to 1
    std::string line;     // e.g. "Writing movies: 3:00 of 10:00, about 2 min left"
};

ProgressText describeProgress(const SyncJob::Progress& progress, std::optional<double> secondsLeft);

// How far a stage has got as one number with its total, for TimeLeft.
struct StageAmount {
    double done = 0;
    double total = 0;
};
StageAmount stageAmount(const SyncJob::Progress& progress);

// "4:05", "1:02:03": a length of media or of time.
std::string clockText(double seconds);
// "about 40 s left", "about 3 min left", "about 1 h 40 min left".
std::string timeLeftText(double seconds);

}  // namespace brindle::ext
