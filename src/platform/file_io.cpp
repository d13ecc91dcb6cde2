/*
 * Moves bytes through POSIX calls that may transfer less than asked, and turns errno into texts.
 * The three fixed-size transfers share one retry loop and pass it a lambda that makes the call and
 * gives errno a meaning when nothing moves. Reading to the end has its own loop, because there a
 * read of nothing is the normal finish. Descriptors passed in stay open; those opened here are
 * closed before returning.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace brindle::platform {
namespace {

// Moves bytes through read(2), write(2) or pwrite(2) until all went, resuming
// after short transfers and interruptions; a transfer of nothing ends it.
template <typename Byte, typename Transfer>
bool transferAll(Byte* data, std::size_t size, Transfer transfer) {
    while (size > 0) {
        // Caps one call at 1 GiB, so the count moved fits ssize_t: 2.5 GiB takes at least three
        // calls.
        const std::size_t chunk = std::min<std::size_t>(size, std::size_t{1} << 30);
        const ssize_t moved = transfer(data, chunk);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        data += moved;
        size -= static_cast<std::size_t>(moved);
    }
    return true;
}

}  // namespace

std::string errnoText(const std::string& what, const std::string& file, int code) {
    return what + " " + file + ": " + std::strerror(code);
}

Failure errnoFailure(const std::string& what, const std::string& file, int code) {
    return Failure{errnoText(what, file, code)};
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

bool writeAll(int fd, const void* data, std::size_t size) {
    const bool written = transferAll(static_cast<const char*>(data), size, [fd](const char* at, std::size_t n) {
        const ssize_t moved = ::write(fd, at, n);
        // A write that returns 0 need not set errno; without this a caller's text could name a
        // stale cause.
        if (moved == 0) errno = ENOSPC;
        return moved;
    });
    return written;
}

bool writeAllAt(int fd, const void* data, std::size_t size, off_t offset) {
    return transferAll(static_cast<const char*>(data), size, [fd, &offset](const char* at, std::size_t n) {
        const ssize_t moved = ::pwrite(fd, at, n, offset);
        if (moved == 0) errno = ENOSPC;
        // Captured by reference, so the next round continues behind the bytes already written: 100
        // moved at offset 44 resumes at 144.
        if (moved > 0) offset += moved;
        return moved;
    });
}

bool readExactly(int fd, void* data, std::size_t size) {
    return transferAll(static_cast<char*>(data), size, [fd](char* at, std::size_t n) {
        const ssize_t moved = ::read(fd, at, n);
        if (moved == 0) errno = 0;
        return moved;
    });
}

bool readToEnd(int fd, std::string& bytes, std::size_t limit) {
    char buffer[65536];
    const std::size_t start = bytes.size();
    while (bytes.size() - start <= limit) {
        // Asks for at most one byte past the limit: with limit 10 and 8 bytes appended it wants 3,
        // and 11 ends the loop. Text already in the string is not counted.
        const std::size_t want = std::min(sizeof buffer, limit + 1 - (bytes.size() - start));
        const ssize_t n = ::read(fd, buffer, want);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

Result<FileText> readWholeFile(const std::string& path) {
    FileText file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is a valid answer, not a failure; the same errno comes when a folder on
        // the way is missing.
        if (errno == ENOENT) return file;
        return errnoFailure("cannot open", path);
    }
    file.exists = true;
    const bool read = readToEnd(fd, file.text);
    // Saved before close, which can overwrite errno.
    const int cause = errno;
    ::close(fd);
    if (!read) return errnoFailure("cannot read", path, cause);
    return file;
}

Status makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) {
        errno = ENOENT;
        return Failure{"empty folder name"};
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    // Starts at 1 to skip the root's slash: "/a/b" tries "/a", then the whole path once find gives
    // npos.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // EEXIST also comes for a plain file of that name; the check after the loop catches that
        // for the last component.
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return errnoFailure("cannot create the folder", prefix);
        if (slash == std::string::npos) break;
    }
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return Failure{"not a folder: " + path};
    }
    return {};
}

Status syncFolder(const std::string& folder, const std::string& kind) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoFailure("cannot open " + kind, folder);
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int cause = errno;
    ::close(fd);
    if (!synced) return errnoFailure("cannot flush " + kind, folder, cause);
    return {};
}

}  // namespace brindle::platform
