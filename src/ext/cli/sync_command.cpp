// dubext sync: the menu command on the given files, with a progress bar on a
// terminal and a summary per movie on standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>

#include "analysis_problems.h"
#include "audio_extraction.h"
#include "cli_support.h"
#include "composition_export.h"
#include "command.h"
#include "desktop_notice.h"
#include "log.h"
#include "menu_decision.h"
#include "progress_bar.h"
#include "work_pool.h"

namespace brindle::cli {
namespace {

struct SyncOptions {
    std::string target;
    bool notify = false;
    bool verbose = false;
    std::optional<bool> keepCameraAudio;
    std::vector<std::string> files;
};

const char* whyNoSound(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "no such file";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (access(path.c_str(), R_OK) != 0) return "cannot be read";
    return "no sound track";
}

// Where the recording was placed: "+37.357 s", with the drift when one was
// measured worth correcting, or measured beyond belief.
std::string describePlacement(const ext::MovieOutcome& o) {
    std::string text = log::format("%+.3f s", o.offsetSeconds);
    if (o.driftApplied) text += log::format(" (drift %+.0f ppm, corrected)", o.driftPpm);
    else if (o.driftDoubtful) text += log::format(" (drift %+.0f ppm, doubtful, not corrected)", o.driftPpm);
    return text;
}

// One line per movie; returns whether every export that started succeeded.
bool printSummary(const ext::SyncJob& job, std::ostream& out) {
    bool allExported = printAnalysisProblems(job.objectArray, out);
    for (const std::string& path : job.earlierOutputs)
        out << displayPath(path) << ": skipped (an earlier output of this tool)\n";
    for (const auto& clip : job.objectArray)
        if (clip->numberOfAudioTracks == 0)
            out << displayPath(clip->filePath) << ": skipped (" << whyNoSound(clip->filePath) << ")\n";
    const std::vector<ext::MovieOutcome> outcomes = job.outcomes();
    if (outcomes.empty()) out << "No movie (a file with picture and sound) was selected.\n";
    for (const ext::MovieOutcome& o : outcomes) {
        out << displayPath(o.moviePath) << ": ";
        if (!o.audioPath.empty()) out << displayPath(o.audioPath) << " at " << describePlacement(o);
        switch (o.kind) {
            case ext::MovieOutcome::Kind::exported:
                out << " -> " << displayPath(o.outputPath) << "\n";
                break;
            case ext::MovieOutcome::Kind::notInSync:
                allExported = false;
                out << ", not written: " << o.whyNotInSync << "\n";
                break;
            case ext::MovieOutcome::Kind::outputExists:
            case ext::MovieOutcome::Kind::exportFailed:
            case ext::MovieOutcome::Kind::exporting:
                allExported = false;
                out << (o.audioPath.empty() ? "" : ", ") << "not written (" << ext::describe(o.kind)
                    << ": " << displayPath(o.outputPath) << ")\n";
                break;
            default:
                out << "not written (" << ext::describe(o.kind) << ")\n";
        }
    }
    return allExported;
}

// Files outside every approved folder are said and left out; when nothing is
// left, nothing runs.
bool keepApprovedFiles(ext::FinderSync& finderSync, const SyncOptions& options,
                       std::vector<std::string>& files, std::string& leftOut) {
    const ext::ApprovedSelection selection = finderSync.approvedItems(files);
    // With no list stored at all, the job start offers the helper window.
    if (selection.notApproved.empty() || !finderSync.allowedUrlsDATA) return true;
    leftOut = notApprovedText(selection.notApproved);
    std::cerr << "dubext: " << leftOut;
    files = selection.approved;
    if (!files.empty()) return true;
    if (options.notify) notifyNothingWritten(leftOut);
    return false;
}

int runSync(const SyncOptions& options) {
    if (options.verbose) beVerbose();
    if (options.files.empty()) {
        const char* why = "No file was selected: select the movies and their recordings together.";
        std::cerr << "dubext sync: " << why << "\nRun with --help for more information.\n";
        if (options.notify) notifyNothingWritten(why);
        return 2;
    }
    if (!temporaryFolderReady()) return 1;
    std::vector<std::string> files = absolutePaths(options.files);
    const std::string target = targetFolder(options.target, options.files);

    ext::FinderSync finderSync;
    connectHelperWindow(finderSync, target);
    std::string leftOut;
    if (!keepApprovedFiles(finderSync, options, files, leftOut)) return 1;
    ext::SyncJob::Options jobOptions;
    jobOptions.numericOut = numericStream(options.verbose);
    jobOptions.keepCameraAudio = options.keepCameraAudio;
    std::shared_ptr<ext::SyncJob> job =
        finderSync.sampleAction(ext::kTitleReplace, target, files, jobOptions);
    if (!job) {
        printHowToApprove(std::cerr);
        return 1;
    }
    {
        ProgressBar bar;
        job->waitUntilFinished([&](const ext::SyncJob::Progress& p) { bar.show(p); });
    }
    ext::waitForPool();
    media::waitForAllExtractions();
    media::waitForAllExports();

    const bool ok = printSummary(*job, std::cout);
    std::cout.flush();
    if (options.notify) notifyJobEnded(job->outcomes(), leftOut);
    return ok && leftOut.empty() ? 0 : 1;
}

}  // namespace

Command addSyncCommand(CLI::App& app) {
    auto options = std::make_shared<SyncOptions>();
    CLI::App* sync = app.add_subcommand(
        "sync", "Match the movies with the recorder files and write each matched movie with the "
                "recorder's sound beside it");
    sync->add_option("--target", options->target,
                     "The folder the command is given on (default: the folder of the first file)");
    sync->add_flag("--notify", options->notify, "Show a desktop notification when done");
    sync->add_flag_callback(
        "--keep-camera-audio", [options] { options->keepCameraAudio = true; },
        "Keep the camera's own sound as a second track (default: as the settings say)");
    sync->add_flag("--verbose", options->verbose, "Also print the log lines on standard error");
    sync->add_option("files", options->files, "Movies and recorder files (put -- before names that start with -)");
    return {sync, [options] { return runSync(*options); }};
}

}  // namespace brindle::cli
