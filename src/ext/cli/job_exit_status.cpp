/*
 * Folds a finished job's movie outcomes, analysis problems and left-out files into one exit
 * status. Since worse never lowers the status, the order of the checks does not matter.
 */
#include "job_exit_status.h"

#include <algorithm>

#include "sync_summary.h"

namespace brindle::cli {

ExitStatus jobExitStatus(const ext::SyncJob& job, bool filesLeftOut) {
    using Kind = ext::MovieOutcome::Kind;
    const std::vector<ext::MovieOutcome> outcomes = job.outcomes();
    const bool anyWritten = std::any_of(outcomes.begin(), outcomes.end(), [](const ext::MovieOutcome& o) {
        return o.kind == Kind::exported || o.kind == Kind::paired;
    });
    // A job without outcomes starts at nothingMatched; one exported movie beside a failed one
    // starts at done and ends at failed.
    ExitStatus status = anyWritten ? ExitStatus::done : ExitStatus::nothingMatched;
    for (const ext::MovieOutcome& o : outcomes) {
        if (isFailure(o)) status = worse(status, ExitStatus::failed);
        if (o.kind == Kind::strengthNotSet) status = worse(status, ExitStatus::needsUser);
    }
    for (const auto& clip : job.objectArray)
        if (!clip->analysisProblem.empty()) status = worse(status, ExitStatus::failed);
    if (filesLeftOut) status = worse(status, ExitStatus::needsUser);
    return status;
}

}  // namespace brindle::cli
