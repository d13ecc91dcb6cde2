#include "approved_locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "log.h"
#include "settings_suite.h"

namespace brindle::locations {
namespace {

std::optional<std::string> canonicalFolder(const std::string& path) {
    if (path.empty()) return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    struct stat info;
    if (::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return std::string(resolved);
}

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
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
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
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    if (!path->empty() && path->back() != '/' && isDirectory(*path)) url += '/';
    return url;
}

std::optional<std::vector<std::string>> storedBookmarks() {
    return settings::SettingsSuite().stringArrayForKey(settings::kApprovedLocationsKey);
}

std::vector<std::string> resolveBookmarks(
    const std::optional<std::vector<std::string>>& bookmarks) {
    std::vector<std::string> folders;
    if (!bookmarks) return folders;
    for (const std::string& bookmark : *bookmarks) {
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

AddResult appendApprovedLocation(const std::string& folder) {
    AddResult result;
    settings::SettingsSuite suite;
    const settings::Status written = suite.update(
        settings::kApprovedLocationsKey, [&](std::optional<nlohmann::json>& list) {
            if (!list) list = nlohmann::json::array();
            if (!list->is_array()) {
                return settings::Status{
                    "the stored approved locations are not a list; left as they are"};
            }
            if (list->size() >= kMaximumApprovedLocations) {
                return settings::Status{log::format(
                    "there are already %zu approved locations, the most that can be kept; \"%s\" "
                    "was not added",
                    list->size(), folder.c_str())};
            }
            auto bookmark = createBookmark(folder);
            if (!bookmark) {
                return settings::Status{"\"" + folder +
                                        "\" is not a folder that can be approved"};
            }
            list->push_back(*bookmark);
            result.bookmark = std::move(*bookmark);
            return settings::Status{};
        });
    if (!written.ok()) {
        result.bookmark.clear();
        result.error = written.error;
        return result;
    }
    if (const settings::Status synced = suite.synchronize(); !synced.ok()) {
        // The list is already in place (written atomically with fsync); a
        // failed flush afterwards is worth a line, not a failure.
        log::line(synced.error);
    }
    return result;
}

}  // namespace brindle::locations
