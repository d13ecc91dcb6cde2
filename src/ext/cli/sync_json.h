// What dubext sync --json prints: one JSON document for a script. Per movie
// the recording, where it lies (offset in seconds, drift when measured), the
// output path and the outcome; the files that took no part and why; the files
// left out for lying outside the approved folders; the exit status.
#pragma once

#include <string>
#include <vector>

#include "exit_status.h"
#include "sync_job.h"

namespace brindle::cli {

struct SyncJsonInput {
    const ext::SyncJob* job = nullptr;  // nullptr when no job ran
    std::vector<std::string> notApproved;
    std::string problem;  // why the job did not run, when it did not
    bool dryRun = false;
    ExitStatus status = ExitStatus::done;
};

std::string syncJson(const SyncJsonInput& input);

}  // namespace brindle::cli
