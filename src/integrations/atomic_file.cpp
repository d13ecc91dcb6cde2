// Atomic replacement by write-fsync-rename in the target's own folder (a
// rename across file systems would not be atomic), then fsync of the folder
// so the new name survives a crash.
#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle::integrations {

namespace {

// Reads errno when called, so it has to follow the failed call before another one, such as close,
// can overwrite it.
std::string errnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Gives "." for "a.txt", "/" for "/a.txt" and "/etc" for "/etc/a.txt", so the result can always be
// opened as a folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a path finally names, so that replacing it keeps a user's link
// (e.g. a dotfiles folder) intact. A dangling link names its target too.
std::string followLinks(const std::string& path) {
    std::string current = path;
    // The limit ends a circle of links, which would otherwise be followed forever.
    for (int depth = 0; depth < 40; ++depth) {
        char buffer[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), buffer, sizeof buffer - 1);
        // readlink fails on anything that is not a link and on a missing name; both mean the end
        // of the chain is reached.
        if (n < 0) return current;
        std::string target(buffer, static_cast<size_t>(n));
        if (target.empty()) return current;
        // A relative target counts from the link's own folder, not the working directory:
        // "/home/u/.conf" pointing to "dots/conf" gives "/home/u/dots/conf".
        current = target.front() == '/' ? target : folderOf(current) + "/" + target;
    }
    return current;
}

bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    // write may take only part of the data, so each round goes on from what is done; an
    // interrupted call is simply repeated.
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string writeFileAtomically(const std::string& path, const std::string& content,
                                mode_t newFileMode) {
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);

    mode_t mode = newFileMode;
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) return "not a regular file: " + target;
        // Masks off the file type and keeps the permission bits with setuid, setgid and sticky.
        mode = existing.st_mode & 07777;
    }

    std::string temporary = target + ".XXXXXX";
    // mkstemp fills in the name in place and creates the file for its owner only, hence the fchmod
    // below, which sets the mode exactly, without the umask. It comes before fsync so that the
    // flush covers it too.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return errnoText("cannot create a temporary file beside", target);

    std::string error;
    if (!writeAll(fd, content)) error = errnoText("cannot write", temporary);
    else if (fchmod(fd, mode) != 0) error = errnoText("cannot set the permissions of", temporary);
    else if (fsync(fd) != 0) error = errnoText("cannot flush", temporary);
    // The file is closed even after an error, but the first reason is the one kept. A failure here
    // still prevents the rename.
    if (close(fd) != 0 && error.empty()) error = errnoText("cannot close", temporary);
    if (error.empty() && rename(temporary.c_str(), target.c_str()) != 0)
        error = errnoText("cannot replace", target);
    if (!error.empty()) {
        unlink(temporary.c_str());
        return error;
    }

    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place, so a failure to flush the folder is not reported as a
    // failed write.
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return {};
}

FileText readWholeFile(const std::string& path) {
    FileText result;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file counts as absent. One that cannot be opened is reported as existing,
        // so that a caller does not take it for a file yet to be created.
        if (errno != ENOENT) {
            result.exists = true;
            result.error = errnoText("cannot open", path);
        }
        return result;
    }
    result.exists = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Text read before the failure stays in the result, so error has to be looked at
            // before text.
            result.error = errnoText("cannot read", path);
            break;
        }
        if (n == 0) break;
        result.text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return result;
}

std::string makeFolders(const std::string& path) {
    if (path.empty()) return "empty folder name";
    size_t position = 0;
    while (position != std::string::npos) {
        // Starting one past the last slash skips the leading one: "/a/b" gives "/a", then, with no
        // slash left, the whole "/a/b".
        position = path.find('/', position + 1);
        const std::string prefix = path.substr(0, position);
        if (prefix.empty()) continue;
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return errnoText("cannot create the folder", prefix);
    }
    struct stat info {};
    // EEXIST is also what mkdir reports when the name belongs to a plain file, so only this test
    // proves that a folder is there.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "not a folder: " + path;
    return {};
}

}  // namespace brindle::integrations
