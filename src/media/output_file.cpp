#include "output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "temporary_files.h"

namespace brindle::media {
namespace {

// ".brindle-export-XXXXXX.part", six random letters or digits in the middle.
constexpr const char* kTemporaryStart = ".brindle-export-";
constexpr const char* kTemporaryEnd = ".part";

std::string describeErrno(const std::string& what, const std::string& path, int code) {
    return what + " \"" + path + "\": " + std::strerror(code);
}

// The process's file-creation mask, read without changing it (umask(2) would
// change it for every thread for a moment).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            std::string value;
            status >> value;
            return static_cast<mode_t>(std::strtoul(value.c_str(), nullptr, 8));
        }
    }
    return 022;
}

bool isTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Gives temporary the name final only if final does not exist, atomically where
// the file system allows it.
int renameWithoutReplacing(const std::string& temporary, const std::string& final) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(temporary.c_str(), final.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Neither (FAT on some drivers): claim the name with an exclusive create,
    // then move the finished file over that placeholder of our own.
    const int placeholder = ::open(final.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (placeholder < 0) return errno;
    ::close(placeholder);
    if (::rename(temporary.c_str(), final.c_str()) == 0) return 0;
    const int failure = errno;
    ::unlink(final.c_str());
    return failure;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {
const char* const kOutputExists = "a file of that name already exists and is left as it is";
}  // namespace

TemporaryOutput::TemporaryOutput(const std::string& finalPath) : finalPath_(finalPath) {
    if (finalPath.empty() || finalPath.back() == '/') {
        error_ = "no output file name in \"" + finalPath + "\"";
        return;
    }
    if (isTaken(finalPath)) {
        error_ = kOutputExists;
        return;
    }
    const std::string folder = folderOf(finalPath);
    // Created, tracked and locked at once (temporary_files.h): kept open and
    // locked while we write it, so a later run removes only the temporaries
    // nobody holds, and an interruption removes this one.
    const int fd = platform::createTemporaryFile((folder == "/" ? std::string() : folder) + "/" + kTemporaryStart,
                                                 kTemporaryEnd, &path_, &tracked_);
    if (fd < 0) {
        error_ = describeErrno("cannot write in the folder", folder, errno);
        return;
    }
    // The file was made private; the movie gets the permissions any new
    // file of the user would get.
    ::fchmod(fd, 0666 & ~currentUmask());
    ownerFd_ = fd;
}

TemporaryOutput::~TemporaryOutput() {
    if (!path_.empty() && !published_) ::unlink(path_.c_str());
    platform::untrackTemporaryFile(tracked_);
    if (ownerFd_ >= 0) ::close(ownerFd_);
}

std::string TemporaryOutput::writablePath() const {
    if (ownerFd_ < 0) return path_;
    const std::string held = "/proc/self/fd/" + std::to_string(ownerFd_);
    return ::access(held.c_str(), W_OK) == 0 ? held : path_;
}

bool TemporaryOutput::publish() {
    if (!ok()) return false;
    // The data must be on disk before the name appears, or a crash could
    // leave a complete-looking name over an incomplete movie.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) {
        error_ = describeErrno("cannot finish writing", path_, errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    const int failure = renameWithoutReplacing(path_, finalPath_);
    if (failure != 0) {
        error_ = failure == EEXIST ? kOutputExists : std::strerror(failure);
        return false;
    }
    published_ = true;
    return true;
}

}  // namespace brindle::media
