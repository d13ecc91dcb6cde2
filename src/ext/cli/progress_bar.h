// The sync command's progress on a terminal: one line on standard error,
// redrawn in place a few times a second, with the stage, how far it has got
// and the time left. Silent when standard error is not a terminal.
#pragma once

#include "sync_job.h"
#include "time_left.h"

namespace brindle::cli {

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();  // clears the line

    // Called as often as the job ticks; draws when the stage changed or a
    // quarter of a second has passed.
    void show(const ext::SyncJob::Progress& progress);

private:
    bool enabled_;
    bool drawn_ = false;
    ext::TimeLeft timeLeft_;
    ext::TimeLeft::Clock::time_point lastDrawn_;
    ext::SyncJob::Progress::Stage lastStage_{};
};

}  // namespace brindle::cli
