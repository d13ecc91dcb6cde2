// The export of a composition to a new movie file, as the sync job starts it
// for each matched movie: asynchronous on the job's runner, several at once,
// reported through one call of a completion that takes one boolean, and safe
// for the files around it (the movie appears under its name only when
// complete and never replaces a file).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "composition.h"
#include "media_progress.h"
#include "work_runner.h"

namespace brindle::media {

// One running or finished export. Holding it is optional: the export runs to
// its end either way.
class ExportSession {
public:
    // Asks the export to stop; it then ends as cancelled and leaves no file.
    void cancel() { cancelRequested_.store(true); }
    // Blocks until the completion has returned.
    void wait();
    bool finished() const;
    // Valid once finished(): whether the movie was written.
    bool succeeded() const;

private:
    friend struct ExportRunner;
    std::atomic<bool> cancelRequested_{false};
    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool succeeded_ = false;
};

// A last look at the finished movie under its temporary name (writtenPath)
// before it gets its own: an empty answer lets it be published, anything else
// says why it is not.
using PublishCheck = std::function<std::string(const std::string& writtenPath)>;

// Told why an export failed (the reason its log line gives), before its block
// hears false, so the caller can show the cause beside the file.
using FailureNote = std::function<void(const std::string& why)>;

// Writes composition to whereToSave as a QuickTime movie with its index at the
// front, copying the media. Logs "estimated length:%lld" and returns at once.
// On an export lane of `runner` it then checks what it wrote (the tracks and
// their lengths, then check when given) and calls block exactly once: with
// true for a published movie; otherwise, after logging "Export failed: %s"
// (naming the file and the reason) or "@Export canceled", then "Retry export",
// with false, leaving no file behind. Nothing is retried, so a failure is
// reported once like any other end. A file that exists at whereToSave is
// never touched: the export fails instead. progress, when given, hears the
// seconds of the movie written so far (it starts again from zero when the
// movie has to be written a second time). The export has ended, completion
// and all, once runner.wait() returns.
std::shared_ptr<ExportSession> renderComp2(const Composition& composition, const std::string& whereToSave,
                                           std::function<void(bool)> block, WorkRunner& runner,
                                           PublishCheck check = {}, FailureNote note = {},
                                           MediaProgress progress = {});

}  // namespace brindle::media
