/*
 * Deletes what interrupted runs left, by sweeping folders with a name test for each kind of file.
 * A file goes only if its name passes the test and platform::removeIfAbandoned then agrees to
 * remove it. The private temporary folder and the selection's folders are swept with different
 * tests, so a partial movie is looked for only beside the selected files.
 */
#include "leftovers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <set>

#include "file_paths.h"
#include "log.h"
#include "temporary_files.h"
#include "user_folders.h"

namespace brindle::ext {
namespace {

// The six characters mkstemp puts in place of XXXXXX.
bool isRandomPart(const std::string& text) {
    if (text.size() != 6) return false;
    for (const char c : text) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

// 32 upper-case hexadecimal digits: a media-path name.
bool isMediaPathName(const std::string& text) {
    if (text.size() != 32) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

template <typename Wanted>
void sweep(const std::string& folder, Wanted&& remove) {
    DIR* listing = ::opendir(folder.c_str());
    // A folder that can't be listed is passed over silently, so one bad folder doesn't stop the
    // others.
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // For "/" the prefix is emptied, giving "/name" rather than "//name".
        const std::string path = (folder == "/" ? "" : folder) + "/" + name;
        // The name test must stay first: removeIfAbandoned deletes, and may only see names that
        // passed.
        if (remove(name, path) && platform::removeIfAbandoned(path)) {
            log::linef("removed %s, left behind by an interrupted run", path.c_str());
        }
    }
    ::closedir(listing);
}

bool olderThan(const std::string& path, long seconds) {
    struct stat info;
    // lstat judges a symbolic link by its own time, not its target's. If it fails, the file counts
    // as not old and stays. With 600 seconds, a file modified at 1000 is old from 1601 on.
    return ::lstat(path.c_str(), &info) == 0 && info.st_mtime + seconds < std::time(nullptr);
}

}  // namespace

bool isPartialMovieName(const std::string& name) {
    const std::string start = ".brindle-export-", end = ".part";
    // The length is checked first, 16 + 6 + 5 = 27, so the prefix, random part and ending can't
    // overlap.
    return name.size() == start.size() + 6 + end.size() && name.rfind(start, 0) == 0 &&
           endsWith(name, end) && isRandomPart(name.substr(start.size(), 6));
}

bool isTemporaryCacheName(const std::string& name) {
    // The minimum of 40 only keeps the substr calls in range; the exact lengths below accept 43
    // (.WAV.) or 46 (.BRDATA.) characters.
    if (name.size() < 32 + 8 || !isMediaPathName(name.substr(0, 32))) return false;
    const std::string rest = name.substr(32);
    return (rest.size() == 4 + 1 + 6 && rest.rfind(".WAV.", 0) == 0 && isRandomPart(rest.substr(5))) ||
           (rest.size() == 7 + 1 + 6 && rest.rfind(".BRDATA.", 0) == 0 && isRandomPart(rest.substr(8)));
}

bool isFinishedWavName(const std::string& name) {
    return name.size() == 36 && isMediaPathName(name.substr(0, 32)) && endsWith(name, ".WAV");
}

bool isCacheFileName(const std::string& name) {
    return name.size() == 39 && isMediaPathName(name.substr(0, 32)) && endsWith(name, ".BRDATA");
}

void removeLeftovers(const std::vector<std::string>& selection) {
    const Result<std::string> temporary = platform::privateTemporaryDirectory();
    if (temporary) {
        std::string folder = *temporary;
        // sweep adds its own slash, so the last character, the folder's trailing slash, is
        // dropped; a lone "/" is kept.
        if (folder.size() > 1) folder.pop_back();
        sweep(folder, [](const std::string& name, const std::string& path) {
            // The grace period covers finished WAV files only; a temporary name qualifies at any
            // age.
            return isTemporaryCacheName(name) || (isFinishedWavName(name) && olderThan(path, kWavGraceSeconds));
        });
    }
    // A set, so a folder holding several selected files is swept once.
    std::set<std::string> folders;
    for (const std::string& file : selection) folders.insert(platform::folderOf(file));
    for (const std::string& folder : folders) {
        sweep(folder, [](const std::string& name, const std::string&) { return isPartialMovieName(name); });
    }
}

}  // namespace brindle::ext
