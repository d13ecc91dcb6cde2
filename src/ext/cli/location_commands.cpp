// dubext add-location, remove-location and locations: approving a folder
// (directly, or through the helper window), taking one back, and listing the
// approved folders as text or JSON.
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

#include "approved_locations.h"
#include "cli_support.h"
#include "command.h"

namespace brindle::cli {
namespace {

// With a folder given, it is approved directly and chooserAt is ignored; without one, the helper
// window takes over.
ExitStatus runAddLocation(const std::string& folder, const std::string& chooserAt) {
    if (folder.empty()) {
        ext::FinderSync finderSync;
        // An empty chooserAt is passed on as it is, because connectHelperWindow's hook leaves out
        // --folder for an empty string.
        connectHelperWindow(finderSync, chooserAt.empty() ? chooserAt : absolutePath(chooserAt));
        // The hook waits for the window's program and reports only whether it exited with 0, so
        // done here does not tell that a folder was approved.
        if (finderSync.showHelperWindow()) return ExitStatus::done;
        std::cerr << "dubext: no display for the helper window.\n";
        std::cerr << howToApproveText();
        return ExitStatus::failed;
    }
    // Made absolute first, so the approval does not depend on the directory the command was run
    // from.
    const locations::AddResult added = locations::appendApprovedLocation(absolutePath(folder));
    if (!added.ok()) {
        std::cerr << "dubext: " << displayPath(folder) << " was not approved: " << added.error << "\n";
        return ExitStatus::failed;
    }
    // displayPath is handed over as the formatter for paths, so that describe can escape them
    // within its sentence.
    std::cout << locations::describe(added, displayPath) << "\n";
    return ExitStatus::done;
}

ExitStatus runRemoveLocation(const std::string& folder) {
    const locations::RemoveResult removed = locations::removeApprovedLocation(absolutePath(folder));
    if (!removed.ok()) {
        std::cerr << "dubext: nothing was removed: " << removed.error << "\n";
        return ExitStatus::failed;
    }
    std::cout << locations::describe(removed, displayPath) << "\n";
    return ExitStatus::done;
}

// An empty list is no failure: JSON gives an empty array, text gives a sentence, and both return
// done.
ExitStatus runLocations(bool json) {
    const std::vector<locations::ApprovedLocation> listed = locations::approvedLocations();
    if (json) {
        // The array is created up front, so "locations" is present even when nothing is listed.
        nlohmann::json document = {{"locations", nlohmann::json::array()}};
        for (const locations::ApprovedLocation& location : listed) {
            document["locations"].push_back({{"path", location.bookmark},
                                             {"resolves", location.folder.has_value()},
                                             {"accessible", location.accessible}});
        }
        // Stored paths are UTF-8 by construction; a hand-edited file is not trusted.
        std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return ExitStatus::done;
    }
    if (listed.empty()) {
        std::cout << "No approved location.\n";
        return ExitStatus::done;
    }
    for (const locations::ApprovedLocation& location : listed) {
        // Tabs part the three columns. displayPath turns a tab or line break inside a path into \t
        // or \n, so each location stays on one line with exactly two real tabs; the JSON form
        // carries the path without this escaping.
        std::cout << displayPath(location.bookmark) << "\t"
                  << (location.folder ? "resolves" : "does not resolve") << "\t"
                  << (location.accessible ? "accessible" : "not accessible") << "\n";
    }
    return ExitStatus::done;
}

}  // namespace

Command addAddLocationCommand(CLI::App& app) {
    // DIR is not a required option, so leaving it out keeps this string empty, which is how
    // runAddLocation knows to open the window. Both strings are shared with the callback because
    // the parser fills them after this function returns.
    auto folder = std::make_shared<std::string>();
    auto chooserAt = std::make_shared<std::string>();
    CLI::App* add = app.add_subcommand(
        "add-location", "Approve a folder; without DIR, open the helper window to choose one");
    add->add_option("dir", *folder, "The folder to approve");
    add->add_option("--chooser-at", *chooserAt,
                    "Without DIR: open the window's folder chooser at once, at this folder");
    return {add, [folder, chooserAt] { return runAddLocation(*folder, *chooserAt); }};
}

Command addRemoveLocationCommand(CLI::App& app) {
    auto folder = std::make_shared<std::string>();
    CLI::App* remove = app.add_subcommand(
        "remove-location", "Take a folder out of the approved folders (its files are no longer used)");
    // Being required, a missing DIR is rejected during parsing and runRemoveLocation is not
    // reached.
    remove->add_option("dir", *folder, "The approved folder, as listed by `dubext locations`")->required();
    return {remove, [folder] { return runRemoveLocation(*folder); }};
}

Command addLocationsCommand(CLI::App& app) {
    // Starts as false and stays so unless --json is given, which selects the text list.
    auto json = std::make_shared<bool>(false);
    CLI::App* list = app.add_subcommand(
        "locations", "List the approved folders, whether each resolves and is accessible");
    list->add_flag("--json", *json,
                   "Print one JSON object: {\"locations\": [{\"path\", \"resolves\", \"accessible\"}]}");
    return {list, [json] { return runLocations(*json); }};
}

}  // namespace brindle::cli
