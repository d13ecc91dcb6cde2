// Replacing a file so that a reader sees either the old or the new content,
// never a half-written one, and a failed write leaves the old file in place.
#pragma once

#include <string>
#include <sys/types.h>

namespace brindle::integrations {

// Writes content to a temporary file in the same folder, flushes it to disk
// and renames it over path. An existing file keeps its permission bits; a new
// one gets newFileMode. A symbolic link at path is followed, so the file it
// names is replaced and the link stays. Returns "" or why it failed.
std::string writeFileAtomically(const std::string& path, const std::string& content,
                                mode_t newFileMode = 0644);

// Reads a whole file. exists is false (and the result empty) when there is no
// file; error says why an existing file could not be read.
struct FileText {
    bool exists = false;
    std::string text;
    std::string error;
};
FileText readWholeFile(const std::string& path);

// Creates a folder and its parents (mode 0755 for each new one). Returns "" or why not.
std::string makeFolders(const std::string& path);

}  // namespace brindle::integrations
