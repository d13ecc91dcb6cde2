/*
 * Keeps a list of folder paths in the settings and tells which of them can be used now.
 * createBookmark turns a given folder into a canonical path, and resolveBookmark follows that path
 * afresh on each use, so results reflect the disk at that moment. Adding and removing edit the
 * list inside a callback passed to SettingsSuite::update, where relationToList compares the folder
 * with the entries; a Failure returned there becomes the error text of the result, which describe
 * puts into sentences.
 */
#include "approved_locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "log.h"
#include "settings_suite.h"
#include "sub_path.h"

namespace brindle::locations {
namespace {

// realpath resolves symbolic links, "." and "..", so different spellings of one folder give the
// same text. It also accepts files, hence the stat.
std::optional<std::string> canonicalFolder(const std::string& path) {
    if (path.empty()) return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    struct stat info;
    if (::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return std::string(resolved);
}

// Decodes one sequence at a time: the lead byte tells how many bytes follow and supplies the top
// bits, and each following byte adds six more. Bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
// Empty text passes.
bool isUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        // i + extra is the last byte of the sequence; one cut off by the end of the text fails
        // here, before the loop could read past it.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // minimum catches sequences longer than needed: C0 AF decodes to 0x2F, below 0x80.
        // Surrogates and codes above 0x10FFFF are refused as well.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Where a stored folder stands against the list: the first entry that is the
// same folder or holds it, and the entries that lie inside it. Entries are
// compared where they lead now, or as stored when they lead nowhere, by the
// menu's sub-path rule.
struct Relation {
    std::optional<std::string> holder;
    bool same = false;
    std::vector<std::string> inside;
};

Relation relationToList(const std::string& folder, const nlohmann::json& list) {
    Relation relation;
    for (const nlohmann::json& entry : list) {
        if (!entry.is_string()) continue;
        const std::string approved = resolveBookmark(entry.get<std::string>()).value_or(entry.get<std::string>());
        const bool holds = isPathInside(folder, approved);
        const bool within = isPathInside(approved, folder);
        // An exact match replaces an enclosing folder found earlier. With folder /a/b and the list
        // /a, /a/b, the holder is first /a, then /a/b with same set; later entries cannot change
        // it.
        if (holds && within && !relation.same) {
            relation.holder = approved;
            relation.same = true;
        } else if (holds && !relation.holder) {
            relation.holder = approved;
        } else if (within && !holds &&
                   std::find(relation.inside.begin(), relation.inside.end(), approved) == relation.inside.end()) {
            relation.inside.push_back(approved);
        }
    }
    return relation;
}

// Works on the text alone, so it also serves a folder that is gone from disk: /a/./b/ becomes
// /a/b. The root keeps its only slash.
std::string withoutTrailingSlash(const std::string& path) {
    std::string trimmed = std::filesystem::path(path).lexically_normal().string();
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> createBookmark(const std::string& folder) {
    auto canonical = canonicalFolder(folder);
    if (!canonical || !isUtf8(*canonical)) return std::nullopt;
    return canonical;
}

std::optional<std::string> resolveBookmark(const std::string& bookmark) {
    // Only absolute paths were ever stored; anything else is not ours.
    if (bookmark.empty() || bookmark.front() != '/') return std::nullopt;
    // The stored path is followed again: if /data/x has since become a link to the folder /mnt/x,
    // the result is /mnt/x, not the stored text.
    return canonicalFolder(bookmark);
}

bool startAccessing(const std::optional<std::string>& folder) {
    return folder && ::access(folder->c_str(), R_OK | W_OK | X_OK) == 0;
}

std::string fileUrlText(const std::optional<std::string>& path) {
    if (!path) return "(null)";
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : *path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::string_view("-._~/!$&'()*+,;=:@").find(c) != std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            // A space, 0x20, becomes %20. The percent sign is not in the plain set, so a % in a
            // name becomes %25 and stays distinct from an escape.
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    if (!path->empty() && path->back() != '/' && isDirectory(*path)) url += '/';
    return url;
}

std::optional<std::vector<std::string>> storedBookmarks() { return storedBookmarks(settings::SettingsSuite().snapshot()); }

std::optional<std::vector<std::string>> storedBookmarks(const settings::SettingsSnapshot& stored) {
    return stored.stringArrayForKey(settings::kApprovedLocationsKey);
}

std::vector<std::string> resolveBookmarks(
    const std::optional<std::vector<std::string>>& bookmarks) {
    std::vector<std::string> folders;
    if (!bookmarks) return folders;
    for (const std::string& bookmark : *bookmarks) {
        // Folders that do not resolve are dropped, so positions here need not match those in
        // bookmarks; startAccessToAll keeps one Grant for each.
        if (auto folder = resolveBookmark(bookmark)) folders.push_back(std::move(*folder));
        log::line("starting");
    }
    return folders;
}

std::vector<Grant> startAccessToAll(const std::optional<std::vector<std::string>>& bookmarks) {
    std::vector<Grant> grants;
    if (!bookmarks) return grants;
    for (const std::string& bookmark : *bookmarks) {
        Grant grant;
        grant.folder = resolveBookmark(bookmark);
        grant.allowed = startAccessing(grant.folder);
        log::linef("%s allowed %hhd", fileUrlText(grant.folder).c_str(),
                   static_cast<signed char>(grant.allowed));
        log::line("starting");
        grants.push_back(std::move(grant));
    }
    return grants;
}

std::vector<ApprovedLocation> approvedLocations() {
    std::vector<ApprovedLocation> listed;
    for (const std::string& bookmark : storedBookmarks().value_or(std::vector<std::string>{})) {
        // Compares the stored text before resolving, so a repeated entry costs no disk access,
        // while two different paths that lead to one folder both stay listed.
        const bool seen = std::any_of(listed.begin(), listed.end(),
                                      [&](const ApprovedLocation& l) { return l.bookmark == bookmark; });
        if (seen) continue;
        ApprovedLocation location{bookmark, resolveBookmark(bookmark), false};
        location.accessible = startAccessing(location.folder);
        listed.push_back(std::move(location));
    }
    return listed;
}

// The callback makes the decision and fills result by reference, but the outcome stands only once
// update has returned and written is ok.
AddResult appendApprovedLocation(const std::string& folder) {
    AddResult result;
    settings::SettingsSuite suite;
    const Status written = suite.update(
        settings::kApprovedLocationsKey, [&](std::optional<nlohmann::json>& list) -> Status {
            if (!list) list = nlohmann::json::array();
            if (!list->is_array()) {
                return Failure{
                    "the stored approved locations are not a list; left as they are"};
            }
            auto bookmark = createBookmark(folder);
            if (!bookmark) {
                return Failure{"\"" + folder +
                                        "\" is not a folder that can be approved"};
            }
            result.bookmark = *bookmark;
            const Relation relation = relationToList(*bookmark, *list);
            // Success without touching the list. A holder can only come from an existing entry, so
            // the array made above for an absent key never leaves this way.
            if (relation.holder) {
                result.kind = relation.same ? AddResult::Kind::alreadyApproved
                                            : AddResult::Kind::insideApproved;
                result.coveredBy = *relation.holder;
                return Status{};  // the list stays as it is
            }
            // Tested after the holder check, so with a full list a folder already covered is still
            // reported as such. Entries that are not strings count too.
            if (list->size() >= kMaximumApprovedLocations) {
                return Failure{log::format(
                    "there are already %zu approved locations, the most that can be kept; \"%s\" "
                    "was not added",
                    list->size(), folder.c_str())};
            }
            list->push_back(*bookmark);
            result.kind = AddResult::Kind::added;
            result.nowCovered = relation.inside;
            return Status{};
        });
    if (!written.ok()) {
        // The callback may have set Kind::added and a bookmark before the write failed; starting
        // over restores Kind::failed and clears them.
        result = AddResult{};
        result.error = written.error();
        return result;
    }
    if (const Status synced = suite.synchronize(); !synced.ok()) {
        // The list is already in place (written atomically with fsync); a
        // failed flush afterwards is worth a line, not a failure.
        log::line(synced.error());
    }
    return result;
}

RemoveResult removeApprovedLocation(const std::string& folder) {
    RemoveResult result;
    const std::optional<std::string> canonical = createBookmark(folder);
    const std::string given = withoutTrailingSlash(folder);
    auto names = [&](const std::string& bookmark) {
        // canonical must be tested before resolveBookmark is compared with it: for a deleted
        // folder both sides could be nullopt and compare equal, and every dead entry would be
        // removed.
        return bookmark == given || (canonical && (bookmark == *canonical || resolveBookmark(bookmark) == canonical));
    };
    const Status written = settings::SettingsSuite().update(
        settings::kApprovedLocationsKey, [&](std::optional<nlohmann::json>& list) -> Status {
            if (list && !list->is_array()) {
                return Failure{
                    "the stored approved locations are not a list; left as they are"};
            }
            nlohmann::json kept = nlohmann::json::array();
            for (const nlohmann::json& entry : list.value_or(nlohmann::json::array())) {
                if (entry.is_string() && names(entry.get<std::string>())) {
                    // With several matches all are left out of kept and the last one is reported.
                    result.removed = entry.get<std::string>();
                } else {
                    kept.push_back(entry);
                }
            }
            // Checked against kept, not list, so a removed entry cannot count as the holder. It
            // comes before the error test because the message there names the holder too.
            const Relation left = relationToList(canonical.value_or(given), kept);
            if (result.removed.empty()) {
                std::string why = "\"" + folder + "\" is not an approved folder";
                if (left.holder) why += "; it lies inside the approved folder \"" + *left.holder + "\"";
                return Failure{why};
            }
            if (left.holder) result.coveredBy = *left.holder;
            // The list changes only here, after the failure returns, so an unknown folder leaves
            // it as it was.
            list = std::move(kept);
            return Status{};
        });
    // Builds a new result, so that a removal noted by the callback is not reported when the write
    // failed.
    if (!written.ok()) return RemoveResult{{}, {}, written.error()};
    return result;
}

std::string plainPath(const std::string& path) { return path; }

// Each successful kind reads only the fields set for it; a failed result leaves the switch and
// gives the error text.
std::string describe(const AddResult& result, PathText showPath) {
    switch (result.kind) {
        case AddResult::Kind::added: {
            std::string text = "Approved " + showPath(result.bookmark) + ".";
            if (result.nowCovered.empty()) return text;
            text += " It covers the folders approved before inside it:";
            for (const std::string& inner : result.nowCovered) text += " " + showPath(inner);
            return text + ".";
        }
        case AddResult::Kind::alreadyApproved:
            return showPath(result.bookmark) + " is already approved; nothing was added.";
        case AddResult::Kind::insideApproved:
            return showPath(result.bookmark) + " is already approved: it lies inside the approved folder " +
                   showPath(result.coveredBy) + ". Nothing was added.";
        case AddResult::Kind::failed:
            break;
    }
    return result.error;
}

std::string describe(const RemoveResult& result, PathText showPath) {
    if (!result.ok()) return result.error;
    std::string text = "Removed " + showPath(result.removed) + " from the approved folders.";
    // Removing /a/b while /a is listed adds this sentence, since the folder stays approved through
    // /a.
    if (!result.coveredBy.empty()) {
        text += " It still lies inside the approved folder " + showPath(result.coveredBy) +
                ", so its files are still used.";
    }
    return text;
}

}  // namespace brindle::locations
