// Approved locations: the folders the user allowed the extension to work in,
// kept as bookmarks under "urlsasdata". A bookmark is the folder's absolute
// canonical path; it resolves while that path still names a folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brindle::settings {
class SettingsSnapshot;
}

namespace brindle::locations {

// --- Bookmarks ----------------------------------------------------------

// The bookmark of a folder: its canonical path (realpath). nullopt when the
// path does not name a folder, or names one whose path is not UTF-8 text
// (the settings file could not hold it).
std::optional<std::string> createBookmark(const std::string& folder);

// The folder a bookmark names, canonical, or nullopt when the path no longer
// leads to a folder (deleted, replaced by a file, unreadable parent).
std::optional<std::string> resolveBookmark(const std::string& bookmark);

// Starting access: whether this process may read, write and enter the folder
// (access(2) with R_OK|W_OK|X_OK). Nothing else is needed without a sandbox,
// so no grant is ever given back. An unresolved folder (nullopt) gives false.
bool startAccessing(const std::optional<std::string>& folder);

// The text a log line shows for a file URL: "file://" + the percent-encoded
// path, with a trailing "/" when it is a folder on disk; "(null)" for
// nullopt. Control characters and spaces are encoded, so a file name can
// never break a log line.
std::string fileUrlText(const std::optional<std::string>& path);

// --- The stored list ----------------------------------------------------

// "urlsasdata" from the settings suite, read anew: nullopt when the key is
// absent (no list stored yet), otherwise the bookmarks in the order added.
std::optional<std::vector<std::string>> storedBookmarks();
// The same from settings read before (SettingsSuite::snapshot).
std::optional<std::vector<std::string>> storedBookmarks(const settings::SettingsSnapshot& stored);

// Resolves every bookmark in order and returns the folders that resolve;
// logs "starting" after each entry, resolved or not. This is the body of
// FinderSync's getStoredUrls (after it copies storedBookmarks() into
// allowedUrlsDATA) and of start-up's watched list. nullopt or empty gives
// an empty list and logs nothing.
std::vector<std::string> resolveBookmarks(
    const std::optional<std::vector<std::string>>& bookmarks);

// One bookmark's access attempt.
struct Grant {
    std::optional<std::string> folder;  // nullopt: did not resolve
    bool allowed = false;
};

// The body of FinderSync's startAccess, given allowedUrlsDATA (not re-read
// here). For each bookmark in order: resolve, start access, log
// "%@ allowed %hhd" (fileUrlText of the folder, 1 or 0), then log "starting".
// nullopt or empty: nothing is logged and the result is empty.
// The job start (sampleAction:) has one more line per bookmark, "%@ ->%@",
// before the access, so it composes resolveBookmark/startAccessing itself.
std::vector<Grant> startAccessToAll(const std::optional<std::vector<std::string>>& bookmarks);

// --- The list as the user sees it ---------------------------------------

// One approved folder for the listing: the stored bookmark, where it leads
// now, and whether this process may use it.
struct ApprovedLocation {
    std::string bookmark;               // as stored
    std::optional<std::string> folder;  // nullopt: no longer a folder
    bool accessible = false;            // startAccessing(folder)
};

// The stored list read anew, each folder once (lists written before
// duplicates were refused may hold some twice), in the order added.
std::vector<ApprovedLocation> approvedLocations();

// --- Adding a folder ----------------------------------------------------

// Far more folders than anyone approves by hand. Every menu build and job
// start resolves each of them, so an endless list would slow both down.
inline constexpr size_t kMaximumApprovedLocations = 1000;

struct AddResult {
    enum class Kind {
        added,            // stored at the end of the list
        alreadyApproved,  // the same folder is in the list: nothing stored
        insideApproved,   // it lies inside an approved folder: nothing stored
        failed,           // nothing stored; `error` says why
    };
    Kind kind = Kind::failed;
    std::string bookmark;                 // the folder's bookmark, when it could be made
    std::string coveredBy;                // alreadyApproved, insideApproved: the approved folder
    std::vector<std::string> nowCovered;  // added: folders approved before that lie inside it
    std::string error;
    bool ok() const { return error.empty(); }
};

// The add-folder steps: read "urlsasdata" (a new list when absent), make the
// folder's bookmark, append it, write the whole list, synchronize. The read
// and the write happen under the settings lock, so two processes adding at
// once both keep their folder. A folder that is already approved, or lies
// inside an approved one (the menu's sub-path rule), is not stored again.
// A folder that holds approved ones is stored; those stay in the list (they
// are approved either way) and are named in `nowCovered`. Nothing is stored
// when the bookmark cannot be made, the list already holds
// kMaximumApprovedLocations entries or cannot be written; the error says why.
AddResult appendApprovedLocation(const std::string& folder);

// How a path appears in a message; the command line escapes control
// characters, the window shows paths as they are.
using PathText = std::string (*)(const std::string& path);
std::string plainPath(const std::string& path);

// The outcome in one or two sentences for the user, the same in the helper
// window and on the command line.
std::string describe(const AddResult& result, PathText showPath = plainPath);

// --- Removing a folder --------------------------------------------------

struct RemoveResult {
    std::string removed;    // the bookmark taken out of the list
    std::string coveredBy;  // an approved folder that still holds it, if any
    std::string error;      // why nothing was removed
    bool ok() const { return error.empty(); }
};

// Takes a folder out of "urlsasdata" (every entry of it, should it be there
// twice), under the settings lock. The folder may be given as stored or by
// any path that leads to it; one that no longer exists is matched by the
// path as given. A folder not in the list is an error and nothing changes.
RemoveResult removeApprovedLocation(const std::string& folder);

std::string describe(const RemoveResult& result, PathText showPath = plainPath);

}  // namespace brindle::locations
