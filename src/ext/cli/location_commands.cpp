// dubext add-location and dubext locations: approving a folder (directly, or
// through the helper window) and listing the approved folders.
#include <iostream>
#include <memory>

#include "approved_locations.h"
#include "cli_support.h"
#include "command.h"

namespace brindle::cli {
namespace {

ExitStatus runAddLocation(const std::string& folder, const std::string& chooserAt) {
    if (folder.empty()) {
        ext::FinderSync finderSync;
        connectHelperWindow(finderSync, chooserAt.empty() ? chooserAt : absolutePath(chooserAt));
        if (finderSync.showHelperWindow()) return ExitStatus::done;
        std::cerr << "dubext: no display for the helper window.\n";
        std::cerr << howToApproveText();
        return ExitStatus::failed;
    }
    const locations::AddResult added = locations::appendApprovedLocation(absolutePath(folder));
    if (!added.ok()) {
        std::cerr << "dubext: " << displayPath(folder) << " was not approved: " << added.error << "\n";
        return ExitStatus::failed;
    }
    std::cout << "Approved " << displayPath(added.bookmark) << "\n";
    return ExitStatus::done;
}

ExitStatus runLocations() {
    const auto bookmarks = locations::storedBookmarks();
    if (!bookmarks || bookmarks->empty()) {
        std::cout << "No approved location.\n";
        return ExitStatus::done;
    }
    for (const std::string& bookmark : *bookmarks) {
        const auto folder = locations::resolveBookmark(bookmark);
        std::cout << displayPath(bookmark) << "\t" << (folder ? "resolves" : "does not resolve") << "\t"
                  << (locations::startAccessing(folder) ? "accessible" : "not accessible") << "\n";
    }
    return ExitStatus::done;
}

}  // namespace

Command addAddLocationCommand(CLI::App& app) {
    auto folder = std::make_shared<std::string>();
    auto chooserAt = std::make_shared<std::string>();
    CLI::App* add = app.add_subcommand(
        "add-location", "Approve a folder; without DIR, open the helper window to choose one");
    add->add_option("dir", *folder, "The folder to approve");
    add->add_option("--chooser-at", *chooserAt,
                    "Without DIR: open the window's folder chooser at once, at this folder");
    return {add, [folder, chooserAt] { return runAddLocation(*folder, *chooserAt); }};
}

Command addLocationsCommand(CLI::App& app) {
    CLI::App* list = app.add_subcommand(
        "locations", "List the approved folders, whether each resolves and is accessible");
    return {list, [] { return runLocations(); }};
}

}  // namespace brindle::cli
