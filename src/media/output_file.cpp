#include "output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "file_io.h"
#include "file_paths.h"

namespace brindle::media {
namespace {

// ".brindle-export-XXXXXX.part", six random letters or digits in the middle.
constexpr const char* kTemporaryStart = ".brindle-export-";
constexpr const char* kTemporaryEnd = ".part";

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
    const std::string folder = platform::folderOf(finalPath);
    // Created, tracked and locked at once (temporary_files.h): kept open and
    // locked while we write it, so a later run removes only the temporaries
    // nobody holds, and an interruption removes this one.
    if (!file_.create((folder == "/" ? std::string() : folder) + "/" + kTemporaryStart, kTemporaryEnd)) {
        error_ = platform::errnoText("cannot write in the folder", platform::quoted(folder));
        return;
    }
    // The file was made private; the movie gets the permissions any new
    // file of the user would get.
    ::fchmod(file_.fd(), 0666 & ~currentUmask());
}

std::string TemporaryOutput::writablePath() const {
    if (file_.fd() < 0) return file_.path();
    const std::string held = "/proc/self/fd/" + std::to_string(file_.fd());
    return ::access(held.c_str(), W_OK) == 0 ? held : file_.path();
}

bool TemporaryOutput::flushToDisk() {
    if (!ok()) return false;
    // Through the descriptor held since the file was made, which is told of
    // every write-back error since then.
    if (!file_.flush()) {
        error_ = platform::errnoText("cannot finish writing", platform::quoted(file_.path()));
        return false;
    }
    return true;
}

bool TemporaryOutput::publish() {
    // The data must be on disk before the name appears, or a crash could
    // leave a complete-looking name over an incomplete movie.
    if (!flushToDisk()) return false;
    if (!file_.renameTo(finalPath_, false)) {
        error_ = errno == EEXIST ? kOutputExists : std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace brindle::media
