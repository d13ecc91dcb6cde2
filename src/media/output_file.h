// The safe way to write a new movie beside the user's files: the data goes to
// a hidden temporary file in the destination folder and takes its final name
// only when complete, by a rename that never replaces a file that exists.
#pragma once

#include <string>

#include "safe_write.h"

namespace brindle::media {

class TemporaryOutput {
public:
    // Creates an empty, uniquely named hidden file in finalPath's folder.
    // Check ok(); error() says why it could not be created (the caller names
    // the final file).
    explicit TemporaryOutput(const std::string& finalPath);
    // Removes the temporary file unless it was published.
    ~TemporaryOutput() = default;
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return file_.path(); }
    // The name a writer should open: the held descriptor's own entry in /proc
    // where there is one. A writer that opens by name creates a missing file,
    // so after an interruption removed the temporary file a writer thread
    // still running would bring it back under path(); through the descriptor
    // it reopens the removed file instead.
    std::string writablePath() const;

    // Makes what was written durable; error() says why not. Safe to run
    // beside readers of the file, while nothing else is done with this object.
    bool flushToDisk();
    // Flushes the file to disk and gives it the final name. Fails, leaving the
    // existing file untouched, when something already has that name.
    bool publish();

private:
    std::string finalPath_;
    std::string error_;
    platform::PendingFile file_;  // held open, locked, until the object ends
};

}  // namespace brindle::media
