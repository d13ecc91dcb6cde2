#include "user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brindle::platform {
namespace {

std::string homeForXdg() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    return realHomeDirectory();
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder.
std::string xdgBase(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    return homeForXdg() + "/" + fallback;
}

bool makeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::string realHomeDirectory() {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[16384];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir) return {};
    return found->pw_dir;
}

std::string settingsFilePath() {
    return xdgBase("XDG_CONFIG_HOME", ".config") + "/" + kSuiteName + "/settings.json";
}

FolderResult privateTemporaryDirectory() {
    const std::string folder = xdgBase("XDG_CACHE_HOME", ".cache") + "/" + kSuiteName;
    if (!makeParents(folder)) {
        return {{}, "cannot create the folders above " + folder + ": " + std::strerror(errno)};
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {{}, "cannot create the temporary folder " + folder + ": " + std::strerror(errno)};
    }
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0) {
        return {{}, "cannot inspect the temporary folder " + folder + ": " + std::strerror(errno)};
    }
    if (!S_ISDIR(info.st_mode)) {
        return {{}, "the temporary folder " + folder + " exists but is not a folder"};
    }
    if (info.st_uid != getuid()) {
        return {{}, "the temporary folder " + folder + " belongs to another user; refusing to use it"};
    }
    // Other users must not read the extracted sound of someone's footage.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return {{}, "cannot make the temporary folder " + folder + " private: " + std::strerror(errno)};
    }
    return {folder + "/", {}};
}

}  // namespace brindle::platform
