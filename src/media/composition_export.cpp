#include "composition_export.h"

#include <future>

#include "composition_remux.h"
#include "log.h"
#include "output_file.h"
#include "written_movie_check.h"

namespace brindle::media {
namespace {

RemuxOutcome exportTo(CompositionRemux& remux, const Composition& composition, const std::string& whereToSave,
                      const std::atomic<bool>& cancel, const PublishCheck& check,
                      const MediaProgress& progress) {
    RemuxOutcome outcome;
    if (!remux.ok()) {
        outcome.error = remux.error();
        return outcome;
    }
    TemporaryOutput output(whereToSave);
    if (!output.ok()) {
        outcome.error = output.error();
        return outcome;
    }
    outcome = remux.writeTo(output.writablePath(), cancel, progress);
    if (outcome.indexRoomShort) {
        // The room reserved for the index was not enough: write again and
        // move the index to the front afterwards.
        CompositionRemux again(composition, false);
        outcome = again.ok() ? again.writeTo(output.writablePath(), cancel, progress)
                             : RemuxOutcome{RemuxOutcome::Status::failed, again.error()};
    }
    if (outcome.status == RemuxOutcome::Status::completed) {
        // The disk takes the last of the movie while its sound is checked.
        // A flush that failed is told here: the same error may not be told
        // again to the flush before the renaming.
        std::future<bool> flushed =
            std::async(std::launch::async | std::launch::deferred, [&output] { return output.flushToDisk(); });
        // Withheld, the temporary file goes with output; nothing is left.
        std::string withheld = checkWrittenMovie(output.path(), remux.planned());
        if (withheld.empty() && check) withheld = check(output.path());
        const bool onDisk = flushed.get();
        if (!withheld.empty()) return {RemuxOutcome::Status::withheld, withheld};
        if (!onDisk) return {RemuxOutcome::Status::failed, output.error()};
    }
    if (outcome.status == RemuxOutcome::Status::completed && !output.publish()) {
        outcome.status = RemuxOutcome::Status::failed;
        outcome.error = output.error();
    }
    return outcome;
}

}  // namespace

struct ExportRunner {
    static void run(const std::shared_ptr<ExportSession>& session, std::shared_ptr<CompositionRemux> remux,
                    const Composition& composition, const std::string& whereToSave,
                    const std::function<void(bool)>& block, const PublishCheck& check, const FailureNote& note,
                    const MediaProgress& progress) {
        RemuxOutcome outcome;
        try {
            outcome = exportTo(*remux, composition, whereToSave, session->cancelRequested_, check, progress);
            remux.reset();
        } catch (const std::exception& failure) {
            outcome = {RemuxOutcome::Status::failed, failure.what()};
        }
        const bool completed = outcome.status == RemuxOutcome::Status::completed;
        {
            std::lock_guard lock(session->mutex_);
            session->succeeded_ = completed;
        }
        if (!completed && note) note(outcome.error.empty() ? std::string("cancelled") : outcome.error);
        call(block, completed, outcome, whereToSave);
        {
            std::lock_guard lock(session->mutex_);
            session->finished_ = true;
        }
        session->done_.notify_all();
    }

    // The one call of the block.
    static void call(const std::function<void(bool)>& block, bool completed, const RemuxOutcome& outcome,
                     const std::string& whereToSave) {
        const auto report = [&](bool value) {
            if (!block) return;
            try {
                block(value);
            } catch (...) {
                log::line("Export completion threw an exception");
            }
        };
        if (completed) {
            report(true);
            return;
        }
        if (outcome.status == RemuxOutcome::Status::cancelled) {
            log::line("@Export canceled");
        } else if (outcome.status == RemuxOutcome::Status::withheld) {
            log::linef("Export failed: \"%s\" not published: %s", whereToSave.c_str(), outcome.error.c_str());
        } else {
            log::linef("Export failed: cannot write \"%s\": %s", whereToSave.c_str(), outcome.error.c_str());
        }
        // The log has always said so; nothing is retried, and the block
        // hears the failure once.
        log::line("Retry export");
        report(false);
    }
};

void ExportSession::wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
}

bool ExportSession::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool ExportSession::succeeded() const {
    std::lock_guard lock(mutex_);
    return succeeded_;
}

std::shared_ptr<ExportSession> renderComp2(const Composition& composition, const std::string& whereToSave,
                                           std::function<void(bool)> block, WorkRunner& runner,
                                           PublishCheck check, FailureNote note, MediaProgress progress) {
    auto session = std::make_shared<ExportSession>();
    // The sources are opened here so that the estimate can be logged before
    // the export starts; a source that fails to open fails the export later,
    // through the completion.
    auto remux = std::make_shared<CompositionRemux>(composition);
    log::linef("estimated length:%lld", static_cast<long long>(remux->estimatedLength()));
    runner.runExport([session, remux, composition, whereToSave, block = std::move(block), check = std::move(check),
                      note = std::move(note), progress = std::move(progress)]() mutable {
        ExportRunner::run(session, std::move(remux), composition, whereToSave, block, check, note, progress);
    });
    return session;
}

}  // namespace brindle::media
