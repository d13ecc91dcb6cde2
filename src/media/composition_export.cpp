#include "composition_export.h"

#include <semaphore>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "composition_remux.h"
#include "log.h"
#include "output_file.h"
#include "written_movie_check.h"

namespace brindle::media {
namespace {

// Exports share the disk and the processor (each byte is copied in and out
// of the kernel). Measured on one disk with bench/media/export_bench, four
// exports took 0.87 of their one-at-a-time time two at a time and 0.81 four at
// a time; each starts its own write-back as it goes, so four at once neither
// flood memory with dirty pages nor leave the disk idle.
constexpr std::ptrdiff_t kConcurrentExports = 4;

struct Registry {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::counting_semaphore<kConcurrentExports> slots{kConcurrentExports};
};

// Never destroyed: a detached export may still finish while the program exits.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

struct SlotGuard {
    SlotGuard() { registry().slots.acquire(); }
    ~SlotGuard() { registry().slots.release(); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
};

void exportEnded() {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (--shared.running == 0) shared.idle.notify_all();
}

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
        // Withheld, the temporary file goes with output; nothing is left.
        std::string withheld = checkWrittenMovie(output.path(), composition);
        if (withheld.empty() && check) withheld = check(output.path());
        if (!withheld.empty()) return {RemuxOutcome::Status::withheld, withheld};
    }
    if (outcome.status == RemuxOutcome::Status::completed && !output.publish()) {
        outcome.status = RemuxOutcome::Status::failed;
        outcome.error = output.error();
    }
    return outcome;
}

}  // namespace

struct ExportRunner {
    static void run(const std::shared_ptr<ExportSession>& session, std::unique_ptr<CompositionRemux> remux,
                    const Composition& composition, const std::string& whereToSave,
                    const std::function<void(bool)>& block, const PublishCheck& check, const FailureNote& note,
                    const MediaProgress& progress) {
        RemuxOutcome outcome;
        try {
            if (!remux) throw std::runtime_error("cannot start the export's thread");
            SlotGuard slot;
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
        report(false);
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
                                           std::function<void(bool)> block, PublishCheck check, FailureNote note,
                                           MediaProgress progress) {
    auto session = std::make_shared<ExportSession>();
    // The sources are opened here so that the estimate can be logged before
    // the export starts; a source that fails to open fails the export later,
    // through the completion.
    auto remux = std::make_unique<CompositionRemux>(composition);
    log::linef("estimated length:%lld", static_cast<long long>(remux->estimatedLength()));

    Registry& shared = registry();
    {
        std::lock_guard lock(shared.mutex);
        ++shared.running;
    }
    try {
        std::thread([session, remux = std::move(remux), composition, whereToSave, block, check, note,
                     progress]() mutable {
            ExportRunner::run(session, std::move(remux), composition, whereToSave, block, check, note, progress);
            exportEnded();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to run on: the export fails here, still through the block.
        ExportRunner::run(session, nullptr, composition, whereToSave, block, check, note, progress);
        exportEnded();
    }
    return session;
}

void waitForAllExports() {
    Registry& shared = registry();
    std::unique_lock lock(shared.mutex);
    shared.idle.wait(lock, [&] { return shared.running == 0; });
}

}  // namespace brindle::media
