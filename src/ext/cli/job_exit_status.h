// The exit status of a finished sync job, from what became of its files and
// movies: every matched movie written is done; a matched movie not written or
// a file not analysed is a failure; files left out of the job need the user;
// nothing written and nothing wrong is nothing matched.
#pragma once

#include "exit_status.h"
#include "sync_job.h"

namespace brindle::cli {

ExitStatus jobExitStatus(const ext::SyncJob& job, bool filesLeftOut);

}  // namespace brindle::cli
