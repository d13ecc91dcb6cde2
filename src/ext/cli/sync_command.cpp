// dubext sync: the menu command on the given files, with a progress bar on a
// terminal and a summary per movie on standard output (or, with --json, one
// JSON document), and an exit status that says how it went.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "approved_locations.h"
#include "cli_support.h"
#include "command.h"
#include "desktop_notice.h"
#include "job_exit_status.h"
#include "log.h"
#include "menu_decision.h"
#include "progress_bar.h"
#include "settings_suite.h"
#include "sync_json.h"
#include "sync_summary.h"

namespace brindle::cli {
namespace {

struct SyncOptions {
    std::string target;
    bool notify = false;
    bool json = false;
    bool dryRun = false;
    Verbosity verbosity;
    std::optional<bool> keepCameraAudio;
    std::vector<std::string> files;
};

// Files outside every approved folder are said and left out; when nothing is
// left, nothing runs.
bool keepApprovedFiles(ext::FinderSync& finderSync, const SyncOptions& options,
                       std::vector<std::string>& files, std::string& leftOut,
                       std::vector<std::string>& notApproved) {
    // With nothing approved yet, the helper window comes first; the files
    // the user approved there go on to the job.
    ext::ApprovedSelection selection = finderSync.approvedItemsAskingFirst(files);
    // A folder given in place of its files is no file outside the approved
    // folders: the job takes no part of it, and its summary says so.
    std::erase_if(selection.notApproved, [](const ext::NotApprovedFile& file) {
        std::error_code error;
        return std::filesystem::is_directory(file.path, error);
    });
    if (selection.notApproved.empty()) return true;
    // Still no list at all (no window could be shown, or it was closed
    // without approving): the general advice, not a folder per file.
    leftOut = finderSync.allowedUrlsDATA ? notApprovedText(selection.notApproved) : howToApproveText();
    for (const ext::NotApprovedFile& file : selection.notApproved) notApproved.push_back(file.path);
    std::cerr << "dubext: " << leftOut;
    std::erase_if(files, [&](const std::string& path) {
        return std::find(notApproved.begin(), notApproved.end(), path) != notApproved.end();
    });
    if (!files.empty()) return true;
    if (options.notify) notifyNothingWritten(leftOut);
    return false;
}

// The end of a sync that could not run: the reason on standard error (and in
// the notification), and with --json the document that says so.
ExitStatus stopBefore(const SyncOptions& options, ExitStatus status, const std::string& problem,
                      const std::vector<std::string>& notApproved = {}) {
    if (!problem.empty()) {
        std::cerr << "dubext: " << problem;
        if (options.notify) notifyNothingWritten(problem);
    }
    if (options.json)
        std::cout << syncJson({nullptr, notApproved, problem, options.dryRun, status}) << std::flush;
    return status;
}

ExitStatus runSync(const SyncOptions& options) {
    applyVerbosity(options.verbosity);
    if (options.files.empty()) {
        const char* why = "No file was selected: select the movies and their recordings together.";
        std::cerr << "dubext sync: " << why << "\nRun with --help for more information.\n";
        if (options.notify) notifyNothingWritten(why);
        return ExitStatus::usage;
    }
    if (!temporaryFolderReady()) return stopBefore(options, ExitStatus::failed, "");
    // The settings are read once, here: the strength, the approved folders,
    // whether to keep the camera's sound, the cache's limit. Only the helper
    // window, when it is shown, makes the folders be read again.
    const settings::SettingsSnapshot stored = settings::SettingsSuite().snapshot();
    // Without a strength nothing can match: no point in analysing anything.
    // What else the user must do first is said at the same time.
    if (!stored.doubleForKey(settings::kStrengthKey))
        return stopBefore(options, ExitStatus::needsUser,
                          strengthNotSetText() + (locations::storedBookmarks(stored) ? "" : howToApproveText()));
    std::vector<std::string> files = absolutePaths(options.files);
    const std::string target = targetFolder(options.target, options.files);

    ext::FinderSync finderSync(stored);
    connectHelperWindow(finderSync, target, true);
    std::string leftOut;
    std::vector<std::string> notApproved;
    if (!keepApprovedFiles(finderSync, options, files, leftOut, notApproved))
        return stopBefore(options, ExitStatus::needsUser, "", notApproved);
    ext::SyncJob::Options jobOptions;
    jobOptions.numericOut = numericStream(options.verbosity);
    jobOptions.keepCameraAudio = options.keepCameraAudio;
    jobOptions.dryRun = options.dryRun;
    jobOptions.settings = stored;
    std::shared_ptr<ext::SyncJob> job =
        finderSync.sampleAction(ext::kTitleReplace, target, files, jobOptions);
    if (!job) return stopBefore(options, ExitStatus::needsUser, howToApproveText());
    std::optional<JobNotice> notice;
    if (options.notify) notice.emplace().started(*job);
    {
        // Returns once nothing of the job runs any more.
        ProgressBar bar;
        job->waitUntilFinished([&](const ext::SyncJob::Progress& p) {
            if (!options.verbosity.quiet) bar.show(p);
            if (notice) notice->progress(p);
        });
    }

    const ExitStatus status = jobExitStatus(*job, !leftOut.empty());
    if (options.json)
        std::cout << syncJson({job.get(), notApproved, "", options.dryRun, status});
    else if (options.verbosity.quiet)
        printSummary(*job, std::cerr, true);
    else
        printSummary(*job, std::cout, false);
    std::cout.flush();
    if (notice) notice->ended(job->outcomes(), leftOut);
    return status;
}

}  // namespace

Command addSyncCommand(CLI::App& app) {
    auto options = std::make_shared<SyncOptions>();
    CLI::App* sync = app.add_subcommand(
        "sync", "Match the movies with the recorder files and write each matched movie with the "
                "recorder's sound beside it");
    sync->add_option("--target", options->target,
                     "The folder the command is given on (default: the folder of the first file)");
    sync->add_flag("--notify", options->notify,
                   "Show the job's progress and outcome in a desktop notification");
    sync->add_flag_callback(
        "--keep-camera-audio", [options] { options->keepCameraAudio = true; },
        "Keep the camera's own sound as a second track (default: as the settings say)");
    sync->add_flag("--dry-run,-n", options->dryRun,
                   "Pair and place, and report what would be written; write nothing beside the movies");
    sync->add_flag("--json", options->json,
                   "Print one JSON document: per movie the recording, offset_seconds, drift_ppm, output, "
                   "outcome; the files skipped, not analysed, not approved; the exit status");
    addVerbosityFlags(*sync, options->verbosity);
    sync->add_option("files", options->files, "Movies and recorder files (put -- before names that start with -)");
    return {sync, [options] { return runSync(*options); }};
}

}  // namespace brindle::cli
