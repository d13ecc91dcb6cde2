/*
 * Works out per-user paths from environment variables and the user database, and prepares the
 * cache folder on disk. An absolute XDG variable wins; otherwise the default is appended to a home
 * folder, taken from HOME or, failing that, from the user database. Nothing is remembered between
 * calls, so a changed environment shows at once. moviesFolderName passes the database home itself,
 * so HOME has no say there, though XDG_CONFIG_HOME still does.
 */
#include "user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "file_io.h"
#include "file_paths.h"

namespace brindle::platform {

std::string realHomeDirectory() {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[16384];
    // A user without an entry gives 0 with found left null, so both are tested. pw_dir points into
    // buffer and must be copied into the returned string before the function ends.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir) return {};
    return found->pw_dir;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    return realHomeDirectory();
}

std::string xdgBaseFolder(XdgBase base, const std::string& home) {
    struct Entry {
        const char* variable;
        const char* fallback;
    };
    static constexpr Entry kEntries[] = {
        {"XDG_CONFIG_HOME", "/.config"}, {"XDG_CACHE_HOME", "/.cache"}, {"XDG_DATA_HOME", "/.local/share"}};
    // The enum value is the index, so kEntries must stay in the order XdgBase declares.
    const Entry& entry = kEntries[static_cast<int>(base)];
    const char* value = std::getenv(entry.variable);
    if (value && value[0] == '/') return value;
    return home + entry.fallback;
}

std::string xdgBaseFolder(XdgBase base) { return xdgBaseFolder(base, homeFolder()); }

std::string settingsFilePath() {
    return xdgBaseFolder(XdgBase::config) + "/" + kSuiteName + "/settings.json";
}

Result<std::string> privateTemporaryDirectory() {
    const std::string folder = xdgBaseFolder(XdgBase::cache) + "/" + kSuiteName;
    if (!makeFolders(folderOf(folder))) return errnoFailure("cannot create the folders above", folder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return errnoFailure("cannot create the temporary folder", folder);
    }
    struct stat info;
    // lstat does not follow a symbolic link, so a link at this path fails the folder test below
    // even when it leads to a folder.
    if (::lstat(folder.c_str(), &info) != 0) return errnoFailure("cannot inspect the temporary folder", folder);
    if (!S_ISDIR(info.st_mode)) {
        return Failure{"the temporary folder " + folder + " exists but is not a folder"};
    }
    if (info.st_uid != getuid()) {
        return Failure{"the temporary folder " + folder + " belongs to another user; refusing to use it"};
    }
    // Other users must not read the extracted sound of someone's footage.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return Failure{"cannot make the temporary folder " + folder + " private: " + std::strerror(errno)};
    }
    return folder + "/";
}

std::string moviesFolderName() {
    std::ifstream in(xdgBaseFolder(XdgBase::config, realHomeDirectory()) + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With the quotes off, $HOME/Films gives Films; $HOME is not expanded, since only the last
        // component counts.
        const std::string name = lastPathComponent(value);
        // "$HOME/" alone means the home folder itself: no movies folder.
        if (!name.empty() && name != "$HOME" && name != "/") return name;
    }
    return "Movies";
}

}  // namespace brindle::platform
