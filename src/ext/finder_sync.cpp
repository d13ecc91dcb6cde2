/*
 * Turns the approved locations and a file selection into a menu decision, a split of the
 * selection, and a running sync job. The methods share allowedUrlsDATA, the stored bookmarks as
 * last read, which has no value when none were stored. The menu path reads them again, while
 * approvedItems and startAccess work from the copy held, so a caller wanting fresh locations must
 * reload first. sampleAction starts access to the locations before it hands the files to the job.
 */
#include "finder_sync.h"

#include <unistd.h>

#include <climits>

#include "approved_locations.h"
#include "file_paths.h"
#include "log.h"
#include "media_asset.h"
#include "selection_qualification.h"
#include "user_folders.h"

namespace brindle::ext {
namespace {

// The folder the running program lies in, where the bundle path would be.
std::string programFolder() {
    char buffer[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    return platform::folderOf(std::string(buffer, static_cast<size_t>(n)));
}

}  // namespace

FinderSync::FinderSync() : FinderSync(settings::SettingsSuite().snapshot()) {}

FinderSync::FinderSync(const settings::SettingsSnapshot& settings) {
    allowedUrlsDATA = locations::storedBookmarks(settings);
    log::linef("%s launched from %s ; compiled at %s", "-[FinderSync init]", programFolder().c_str(),
               __TIME__);
    directoryURLs_.push_back(
        log::format("%s/%s/", media::doo::RealHomeDirectory().c_str(), platform::moviesFolderName().c_str()));
    directoryURLs_.push_back("/");
    for (const std::string& folder : locations::resolveBookmarks(allowedUrlsDATA))
        directoryURLs_.push_back(folder);
}

std::vector<std::string> FinderSync::getStoredUrls() {
    allowedUrlsDATA = locations::storedBookmarks();
    return locations::resolveBookmarks(allowedUrlsDATA);
}

ApprovedSelection FinderSync::approvedItems(const std::vector<std::string>& selection) {
    // Resolved again on each call, so allowedUrls follows whatever list allowedUrlsDATA holds now.
    allowedUrls = locations::resolveBookmarks(allowedUrlsDATA);
    ApprovedSelection split = splitByApproval(allowedUrls, selection);
    for (const NotApprovedFile& file : split.notApproved)
        log::linef("not in an approved location, left out: %s", locations::fileUrlText(file.path).c_str());
    return split;
}

ApprovedSelection FinderSync::approvedItemsAskingFirst(const std::vector<std::string>& selection) {
    ApprovedSelection split = approvedItems(selection);
    // An absent list and an empty one count alike here, whereas sampleAction turns back only on an
    // absent one.
    const bool noneApproved = !allowedUrlsDATA || allowedUrlsDATA->empty();
    // The window call stands last so that it opens only when nothing is approved and a file was
    // left out. If it can't be shown, the first split is the answer.
    if (!noneApproved || split.notApproved.empty() || !showHelperWindow()) return split;
    allowedUrlsDATA = locations::storedBookmarks();
    return approvedItems(selection);
}

void FinderSync::startAccess() { locations::startAccessToAll(allowedUrlsDATA); }

bool FinderSync::showHelperWindow() { return helperWindow ? helperWindow() : false; }

MenuItem FinderSync::menuForMenuKind(unsigned long, const std::string& target,
                                     const std::vector<std::string>& selection) {
    // Must come before the decision: it also renews allowedUrlsDATA, from which canWeuseTheseFiles
    // starts access. The file test is passed as a callable, so no media is opened unless
    // decideMenu calls it.
    allowedUrls = getStoredUrls();
    return decideMenu(allowedUrls, target, [&] { return canWeuseTheseFiles(selection, target); });
}

bool FinderSync::canWeuseTheseFiles(const std::vector<std::string>& selection, const std::string&) {
    startAccess();
    // Nothing to give back for the target: access here is a plain check.
    const auto probe = [](const std::string& item) -> std::optional<TrackKinds> {
        const media::MediaAsset asset = media::MediaAsset::open(item);
        // Video first, then audio: a movie with sound gives {true, true}, an audio-only recording
        // {false, true}.
        return TrackKinds{!asset.tracksWithMediaType(media::MediaType::video).empty(),
                          !asset.tracksWithMediaType(media::MediaType::audio).empty()};
    };
    return qualifySelection(selection, kSelectionTestBudget, probe) == Qualification::qualifies;
}

std::shared_ptr<SyncJob> FinderSync::sampleAction(const std::string& senderTitle,
                                                  const std::string& target,
                                                  const std::vector<std::string>& selection,
                                                  SyncJob::Options options) {
    if (!allowedUrlsDATA) allowedUrlsDATA = locations::storedBookmarks();
    if (!allowedUrlsDATA) {
        showHelperWindow();
        return nullptr;
    }
    // The new job exists before the old reference is dropped. If that was the last one, this
    // assignment waits for the earlier job to finish.
    job = SyncJob::create(options);
    for (size_t i = 0; i < allowedUrlsDATA->size(); ++i) {
        // Resolved one by one, so that a location that fails to resolve still shows in the log, as
        // "(null)".
        const std::optional<std::string> folder = locations::resolveBookmark((*allowedUrlsDATA)[i]);
        log::linef("%s ->%s", folder ? folder->c_str() : "(null)", target.c_str());
        const bool allowed = locations::startAccessing(folder);
        log::linef("%s allowed %hhd", locations::fileUrlText(folder).c_str(),
                   static_cast<signed char>(allowed));
        log::line("starting");
    }
    log::linef("sampleAction: menu item: %s, target = %s, items = ", senderTitle.c_str(),
               locations::fileUrlText(target).c_str());
    for (const std::string& item : selection)
        log::linef("    %s", locations::fileUrlText(item).c_str());
    // The job's completion runs on the job's own work (or here): it holds the
    // job by its address, as the job waits for that work before it goes.
    SyncJob* current = job.get();
    addFiles(selection, [current](bool) { current->complete(); });
    return job;
}

void FinderSync::addFiles(const std::vector<std::string>& files, std::function<void(bool)> block) {
    // Creates a job with default options only when none was started; otherwise the files join the
    // current one, as they do when sampleAction calls.
    if (!job) job = SyncJob::create();
    job->addFiles(files, std::move(block));
}

}  // namespace brindle::ext
