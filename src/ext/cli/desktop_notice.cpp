/*
 * Carries one desktop notification through a job: its start, its progress and its summary all go
 * through the same notification object. Call started first, since progress shows nothing while the
 * title is empty. The time and text last shown are kept between calls to hold back updates that
 * come too soon or say nothing new.
 */
#include "desktop_notice.h"

#include <cmath>

#include "file_manager_window.h"
#include "log.h"
#include "progress_text.h"
#include "sync_summary.h"

namespace brindle::cli {
namespace {

constexpr auto kUpdateEvery = std::chrono::seconds(2);

std::string counted(size_t n, const char* one, const char* many) {
    return n == 1 ? "1 " + std::string(one) : log::format("%zu %s", n, many);
}

struct Summary {
    std::string title;
    std::string body;
    std::vector<std::string> written;
};

// The title counts exported movies only, while the body has a line for each outcome: two exported
// and one failed give "2 movies written" above three lines.
Summary summarize(const std::vector<ext::MovieOutcome>& outcomes, const std::string& leftOut) {
    Summary summary;
    for (const ext::MovieOutcome& o : outcomes) {
        if (o.kind == ext::MovieOutcome::Kind::exported) {
            summary.written.push_back(o.outputPath);
            summary.body += o.outputPath + "\n";
        } else {
            summary.body += o.moviePath + ": " + describeOutcome(o) + "\n";
        }
    }
    if (outcomes.empty()) summary.body = "No movie was selected.\n";
    summary.body += leftOut;
    summary.title = counted(summary.written.size(), "movie written", "movies written");
    return summary;
}

}  // namespace

void JobNotice::started(const ext::SyncJob& job) {
    size_t movies = 0, recordings = 0;
    for (const auto& clip : job.objectArray) {
        // A clip without sound counts as neither; with sound, having video makes it a movie,
        // otherwise a recording.
        if (clip->numberOfAudioTracks == 0) continue;
        ++(clip->numberOfVideoTracks != 0 ? movies : recordings);
    }
    title_ = "Syncing " + counted(movies, "movie", "movies") + " with " +
             counted(recordings, "recording", "recordings") + "\u2026";
    startedAt_ = shownAt_ = Clock::now();
    notification_.show({title_, "Analysing sound", 0, {}});
}

void JobNotice::progress(const ext::SyncJob::Progress& p) {
    const auto now = Clock::now();
    const ext::StageAmount amount = ext::stageAmount(p);
    // The estimate is fed on every call, before the returns below, so it also learns from ticks
    // that show nothing.
    const auto left = timeLeft_.update(static_cast<int>(p.stage()), amount.done, amount.total, now);
    if (title_.empty() || now - startedAt_ < kUpdateEvery || now - shownAt_ < kUpdateEvery) return;
    const ext::ProgressText text = ext::describeProgress(p, left);
    // The shown time stays unchanged here, so the next differing text need not wait again.
    if (text.line == shownBody_) return;
    notification_.show({title_, text.line, static_cast<int>(std::lround(text.fraction * 100)), {}});
    shownAt_ = now;
    shownBody_ = text.line;
}

void JobNotice::ended(const std::vector<ext::MovieOutcome>& outcomes, const std::string& leftOut) {
    const Summary summary = summarize(outcomes, leftOut);
    const bool offerFolder = !summary.written.empty() && notification_.offersActions();
    std::vector<std::pair<std::string, std::string>> actions;
    // In the desktop notification standard "default" is a click on the notification itself; both
    // keys open the folder.
    if (offerFolder) actions = {{"default", "Open Folder"}, {"open-folder", "Open Folder"}};
    if (!notification_.show({summary.title, summary.body, std::nullopt, actions}) || !offerFolder) return;
    const std::string picked = notification_.waitForAction(kFolderButtonWait);
    if (picked == "default" || picked == "open-folder") integrations::showInFileManager(summary.written);
}

void notifyNothingWritten(const std::string& why) {
    integrations::sendDesktopNotification("No movie written", why);
}

}  // namespace brindle::cli
