// Whole-file and whole-buffer input and output on POSIX descriptors, folders
// made as needed, and the text that names a file and the cause of a failure.
// The descriptor functions set errno on failure, as the calls they wrap do;
// the ones that name a file return a Result whose text the user can read.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>

#include "result.h"

namespace brindle::platform {

// "<what> <file>: <cause>", e.g. "cannot read /a/b: Permission denied".
std::string errnoText(const std::string& what, const std::string& file, int code = errno);
// A failure with that text.
Failure errnoFailure(const std::string& what, const std::string& file, int code = errno);
// The path in double quotes, for texts that quote the file's name.
std::string quoted(const std::string& path);

// Writes all `size` bytes, resuming after short writes and interruptions. A
// write that moves nothing fails with ENOSPC.
bool writeAll(int fd, const void* data, std::size_t size);
// The same at a file offset (pwrite), leaving the file position alone.
bool writeAllAt(int fd, const void* data, std::size_t size, off_t offset);

// Reads exactly `size` bytes; false (errno 0) when the file ends first.
bool readExactly(int fd, void* data, std::size_t size);
// Appends what the descriptor holds up to its end, or up to `limit` + 1 bytes:
// a caller can tell a file larger than the limit without holding all of it.
bool readToEnd(int fd, std::string& bytes,
               std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// A whole file's text; `exists` is false (and the text empty) when there is none.
struct FileText {
    bool exists = false;
    std::string text;
};
// Fails, naming the file, only when a file exists and cannot be read.
Result<FileText> readWholeFile(const std::string& path);

// mkdir -p: each missing folder of the path is created with `mode`. Fails
// ("cannot create the folder <f>: <cause>", "not a folder: <path>") with errno
// set to the cause.
Status makeFolders(const std::string& path, mode_t mode = 0755);

// fsync of a folder, so that the names just written in it survive a crash.
// File systems that cannot do it (EINVAL) count as done. `kind` names the
// folder in the texts: "cannot open <kind> <folder>: <cause>".
Status syncFolder(const std::string& folder, const std::string& kind = "the folder");

}  // namespace brindle::platform
