// The desktop notification of dubext sync --notify: shown as the job starts,
// updated in place with its progress on a long job, ended with the summary
// and a button that shows the new movies in their folder.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "desktop_notification.h"
#include "movie_outcome.h"
#include "sync_job.h"
#include "time_left.h"

namespace brindle::cli {

// How long the ended notification's button is waited for before the process
// exits (the notification may stay on screen; its button then does nothing).
inline constexpr std::chrono::seconds kFolderButtonWait{60};

class JobNotice {
public:
    // "Syncing 3 movies with 2 recordings…", at once.
    void started(const ext::SyncJob& job);
    // Called as often as the job ticks; updates the notification once the
    // job has run a couple of seconds, and then every couple of seconds.
    void progress(const ext::SyncJob::Progress& progress);
    // The summary in place of the progress. When a movie was written, offers
    // "Open Folder" and waits up to kFolderButtonWait for it.
    void ended(const std::vector<ext::MovieOutcome>& outcomes, const std::string& leftOut = {});

private:
    using Clock = ext::TimeLeft::Clock;
    integrations::DesktopNotification notification_;
    std::string title_;
    Clock::time_point startedAt_ = Clock::now();
    Clock::time_point shownAt_ = startedAt_;
    std::string shownBody_;
    ext::TimeLeft timeLeft_;
};

// When no job ran: nothing was written, and why.
void notifyNothingWritten(const std::string& why);

}  // namespace brindle::cli
