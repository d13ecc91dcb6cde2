#include "settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "log.h"

namespace brindle::settings {
namespace {

std::string folderOf(const std::string& file) {
    const auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::string describe(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// mkdir -p, the last level private: it holds only this user's settings.
bool makeFolders(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

std::string syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return describe("cannot open the settings folder", folder);
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    std::string error = ok ? "" : describe("cannot flush the settings folder", folder);
    ::close(fd);
    return error;
}

// Renames without ever replacing an existing file; falls back to link+unlink
// on filesystems without RENAME_NOREPLACE.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

std::string moveAside(const std::string& file) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = file + ".damaged-" + stamp;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameNoReplace(file, target)) return target;
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

FileLock::FileLock(const std::string& file, bool create) {
    const std::string folder = folderOf(file);
    if (create && !makeFolders(folder)) {
        error_ = describe("cannot create the settings folder", folder);
        return;
    }
    const std::string lockPath = file + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        if (create || errno != ENOENT) error_ = describe("cannot open the settings lock", lockPath);
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = describe("cannot lock the settings", lockPath);
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    // Closing the descriptor releases the flock.
    if (fd_ >= 0) ::close(fd_);
}

LoadedFile loadFile(const std::string& file) {
    LoadedFile loaded;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            loaded.error = describe("cannot read the settings file", file);
            log::line(loaded.error);
        }
        return loaded;
    }
    std::string bytes;
    const bool read = readAll(fd, bytes);
    if (!read) loaded.error = describe("cannot read the settings file", file);
    ::close(fd);
    if (!read) {
        log::line(loaded.error);
        return loaded;
    }
    // An empty file holds nothing to lose; it reads as empty settings.
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return loaded;

    nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        loaded.document = std::move(parsed);
        return loaded;
    }
    const std::string aside = moveAside(file);
    if (aside.empty()) {
        loaded.error = describe("the settings file is damaged and cannot be moved aside:", file);
        log::line(loaded.error);
        return loaded;
    }
    log::linef("the settings file %s is damaged; kept as %s, settings start empty", file.c_str(),
               aside.c_str());
    return loaded;
}

std::string replaceFile(const std::string& file, const nlohmann::json& document) {
    std::string bytes;
    try {
        bytes = document.dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        // Text that is not UTF-8 cannot be stored in JSON; keep the old file.
        return std::string("cannot store the settings: ") + e.what();
    }
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return describe("cannot create a temporary file beside", file);
    ::fchmod(fd, 0600);
    const bool written = writeAll(fd, bytes);
    std::string error;
    if (!written) {
        error = describe("cannot write the settings to", temporary);
    } else if (::fsync(fd) != 0) {
        error = describe("cannot flush the settings to", temporary);
    }
    if (::close(fd) != 0 && error.empty()) error = describe("cannot write the settings to", temporary);
    if (error.empty() && ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = describe("cannot replace the settings file", file);
    }
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return error;
    }
    return syncFolder(folderOf(file));
}

std::string syncFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? std::string() : describe("cannot open the settings file", file);
    }
    const bool ok = ::fsync(fd) == 0;
    std::string error = ok ? "" : describe("cannot flush the settings file", file);
    ::close(fd);
    if (!error.empty()) return error;
    return syncFolder(folderOf(file));
}

}  // namespace brindle::settings
