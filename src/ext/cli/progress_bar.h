// The sync command's progress on a terminal: one line on standard error,
// redrawn in place, showing the analyses and then the exports.
#pragma once

#include "sync_job.h"

namespace brindle::cli {

class ProgressBar {
public:
    // Draws only when standard error is a terminal.
    ProgressBar();
    ~ProgressBar();  // clears the line

    void show(const ext::SyncJob::Progress& progress);

private:
    bool enabled_;
    bool drawn_ = false;
};

}  // namespace brindle::cli
