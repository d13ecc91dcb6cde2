/*
 * Replaces or creates a file in one step: resolve links, write a temporary file beside the target,
 * set its mode, flush, close, rename, then flush the folder. PendingFile owns the temporary file
 * throughout, so an early return removes it through the destructor. The rename comes last because
 * it is the moment the new content becomes visible under the target's name.
 */
#include "safe_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "file_io.h"
#include "file_paths.h"
#include "temporary_files.h"

namespace brindle::platform {

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these errors mean the flag or call is unsupported and lead to the fallbacks; others,
    // such as EEXIST, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    // The name is taken, so no other way may be tried; other link errors go on to the placeholder.
    if (errno == EEXIST) return false;
    // Neither (FAT on some drivers): claim the name with an exclusive create,
    // then move the finished file over that placeholder of our own.
    const int placeholder = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (placeholder < 0) return false;
    ::close(placeholder);
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    // Removing the placeholder can change errno, and the caller needs the rename's cause.
    const int failure = errno;
    ::unlink(to.c_str());
    errno = failure;
    return false;
}

std::string followLinks(const std::string& path) {
    std::string current = path;
    // Bounded, so links that form a circle end after 40 steps.
    for (int depth = 0; depth < 40; ++depth) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
        // Fails on anything that is not a link and on a missing name, so either ends the walk with
        // the current path.
        if (n <= 0) return current;
        const std::string target(buffer, static_cast<size_t>(n));
        // A relative target counts from the link's own folder: "/home/x" pointing to "d/y" becomes
        // "/home/d/y".
        current = target.front() == '/' ? target : folderOf(current) + "/" + target;
    }
    return current;
}

// An empty path means no file is left to remove. The name goes before the descriptor closes, so
// the lock lasts until the file is gone, and tracking ends last.
PendingFile::~PendingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
    untrackTemporaryFile(tracked_);
}

bool PendingFile::create(const std::string& before, const std::string& after) {
    // On failure the path and slot stay unset, so the destructor has nothing to remove.
    fd_ = createTemporaryFile(before, after, &path_, &tracked_);
    return fd_ >= 0;
}

bool PendingFile::flush() { return ::fsync(fd_) == 0; }

bool PendingFile::close() {
    const int fd = fd_;
    // Forgotten before closing, even if that fails, so the destructor cannot close the same number
    // twice, which might by then belong to another file.
    fd_ = -1;
    return ::close(fd) == 0;
}

bool PendingFile::renameTo(const std::string& target, bool replace) {
    const bool renamed = replace ? ::rename(path_.c_str(), target.c_str()) == 0
                                 : renameWithoutReplacing(path_, target);
    if (!renamed) return false;
    // The file now lives under its final name; clearing the path keeps the destructor from
    // unlinking whatever next takes the temporary one.
    path_.clear();
    untrackTemporaryFile(tracked_);
    tracked_ = -1;
    return true;
}

Status writeFileSafely(const std::string& path, std::initializer_list<std::string_view> parts,
                       const SafeWriteOptions& options) {
    const std::string target = followLinks(path);
    const bool named = !options.subject.empty();
    mode_t mode = options.mode;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) return Failure{"not a regular file: " + target};
        // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes
        // 0644.
        if (options.keepMode) mode = existing.st_mode & 07777;
    }

    PendingFile file;
    // The same folder normally means the same file system, which rename needs.
    if (!file.createBeside(target)) return errnoFailure("cannot create a temporary file beside", target);
    const std::string& temporary = file.path();
    const std::string writing = named ? "cannot write " + options.subject + " to" : "cannot write";
    for (const std::string_view part : parts) {
        if (!writeAll(file.fd(), part.data(), part.size())) return errnoFailure(writing, temporary);
    }
    // The temporary file is private until complete, whatever it becomes.
    if (mode != 0600 && ::fchmod(file.fd(), mode) != 0)
        return errnoFailure("cannot set the permissions of", temporary);
    // Must come before the rename, or a crash could leave the new name on incomplete data.
    if (!file.flush())
        return errnoFailure(named ? "cannot flush " + options.subject + " to" : "cannot flush", temporary);
    if (!file.close()) return errnoFailure(named ? writing : "cannot close", temporary);
    if (!file.renameTo(target, options.replace)) {
        if (!options.replace) return errnoFailure("cannot write", target);
        return errnoFailure(named ? "cannot replace " + options.subject + " file" : "cannot replace", target);
    }
    // The new name must survive a crash too.
    return syncFolder(folderOf(target), named ? options.subject + " folder" : "the folder");
}

}  // namespace brindle::platform
