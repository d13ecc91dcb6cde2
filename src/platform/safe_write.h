// Writing files so that nothing is ever half-written or lost: the data goes to
// a temporary file beside the target, is flushed to the disk, and only then
// takes the target's name by a rename, one that never replaces an existing
// file when asked so. A failed write leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "result.h"

namespace brindle::platform {

// Gives `from` the name `to` only if nothing has that name yet: atomically
// where the file system can (renameat2 with RENAME_NOREPLACE); where it
// cannot, by a hard link, which fails on an existing name too; and where
// there are no hard links either (FAT on some drivers), by claiming the name
// with an exclusive create and renaming over that placeholder. False with
// errno set, EEXIST when the name is taken.
bool renameWithoutReplacing(const std::string& from, const std::string& to);

// The file a path finally names, symbolic links followed (a dangling link
// names its target), so that replacing it keeps a user's link (to a dotfiles
// folder, say) a link.
std::string followLinks(const std::string& path);

// A file being written under a temporary name, removed unless it takes its
// final name. It is tracked and held as temporary_files.h describes, so an
// interruption or a later run removes it.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates `before` + six random letters or digits + `after`, mode 0600.
    // False with errno set.
    bool create(const std::string& before, const std::string& after = "");
    // The file beside `target`: "<target>.XXXXXX".
    bool createBeside(const std::string& target) { return create(target + "."); }

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Flushes the data to the disk (fsync); false with errno set.
    bool flush();
    // Closes the descriptor (a failed close can mean lost data); the file stays.
    bool close();
    // Gives the file the name `target`, over an existing file or never
    // (renameWithoutReplacing). False with errno set; the file then stays
    // pending and is removed with this object.
    bool renameTo(const std::string& target, bool replace);

private:
    int fd_ = -1;
    std::string path_;
    int tracked_ = -1;
};

struct SafeWriteOptions {
    // Whether an existing file at the target is replaced; without, the write
    // fails ("... File exists") and the existing file stays as it is.
    bool replace = true;
    // The permission bits of a new file; with keepMode, an existing file keeps
    // its own.
    mode_t mode = 0600;
    bool keepMode = false;
    // What the texts call the content ("the settings"): "cannot write the
    // settings to <temporary>"; without, "cannot write <temporary>".
    std::string subject;
};

// Writes the parts, one after the other, as the whole new content of `path`.
// A symbolic link at `path` is followed: the file it names is written and the
// link stays. The folder is flushed too, so the new name survives a crash.
// The failure names the file and the cause; when only the folder could not
// be flushed, the new content is in place.
Status writeFileSafely(const std::string& path, std::initializer_list<std::string_view> parts,
                       const SafeWriteOptions& options = {});

}  // namespace brindle::platform
