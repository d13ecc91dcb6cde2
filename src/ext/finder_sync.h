// The extension object: start-up with the watched folders, the one-item menu
// decision, the approved locations and the start of the sync job. The command
// line hands it the folder the command was given on and the selection.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "approved_selection.h"
#include "composition.h"
#include "menu_decision.h"
#include "settings_suite.h"
#include "sync_job.h"

namespace brindle::ext {

class FinderSync {
public:
    // Start-up: reads the stored locations, logs the launch line and makes the
    // watched list (movies folder, "/", each approved location that resolves).
    FinderSync();
    // The same with the locations as the settings were read before: a
    // command reads them once, at its start.
    explicit FinderSync(const settings::SettingsSnapshot& settings);

    // The folders a file manager would watch for this extension, as paths.
    const std::vector<std::string>& directoryURLs() const { return directoryURLs_; }

    // The one menu item for this target folder and selection. The menu kind
    // makes no difference.
    MenuItem menuForMenuKind(unsigned long menuKind, const std::string& target,
                             const std::vector<std::string>& selection);

    // Whether the selection holds a movie (video and audio tracks) and an
    // audio-only file. Starts access to the approved locations first. Quick:
    // skips what cannot be media and stops at the answer or the budget.
    bool canWeuseTheseFiles(const std::vector<std::string>& selection, const std::string& target);

    // Re-reads the stored locations and returns those that resolve.
    std::vector<std::string> getStoredUrls();
    // Starts access to every location of the last read list.
    void startAccess();
    // Splits the selection into the files the job may use and those outside
    // every approved location, by the list as last read (allowedUrlsDATA).
    ApprovedSelection approvedItems(const std::vector<std::string>& selection);
    // The same, but when no folder is approved at all, first shows the helper
    // window and, once the user has closed it, reads the list again and splits
    // by it as it was left: approving the folder there lets the job go on at once.
    ApprovedSelection approvedItemsAskingFirst(const std::vector<std::string>& selection);
    // Shows the helper window when one can be shown; false otherwise.
    bool showHelperWindow();

    // The menu command, with the list as last read; read again only when
    // none was stored then (the helper window may have stored one since).
    // nullptr when no location is stored yet: the helper window was offered
    // instead and no job started. Otherwise the started job, which keeps
    // running after this returns; letting go of its last reference waits
    // for it to finish.
    std::shared_ptr<SyncJob> sampleAction(const std::string& senderTitle, const std::string& target,
                                          const std::vector<std::string>& selection,
                                          SyncJob::Options options = {});

    // The job's clip creation and analysis fan-out, on the current job.
    void addFiles(const std::vector<std::string>& files, std::function<void(bool)> block);

    std::optional<std::vector<std::string>> allowedUrlsDATA;
    std::vector<std::string> allowedUrls;
    std::shared_ptr<SyncJob> job;  // the job started last

    // Shows the helper window; returns whether it could. Set by the program
    // that has a window system; unset, no window is ever shown.
    std::function<bool()> helperWindow;

private:
    std::vector<std::string> directoryURLs_;
};

}  // namespace brindle::ext
