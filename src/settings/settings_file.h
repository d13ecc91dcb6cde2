// The settings file on disk: an advisory lock beside it, loading with damaged
// files moved aside, and atomic replacement (temporary file, fsync, rename).
// The suite builds its key operations on these; nothing here throws.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace brindle::settings {

// Holds an exclusive flock on "<file>.lock" for its lifetime. A separate lock
// file is needed because the settings file itself is replaced by rename, and
// a lock on a replaced inode guards nothing.
class FileLock {
public:
    // With `create`, the folder is made (mode 0700) if missing. Without it, a
    // missing folder gives no lock and no error: there is nothing to guard.
    FileLock(const std::string& file, bool create);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// The parsed file. `document` is always an object (empty when nothing usable
// is stored). `error` is set when the file exists but could not be read, or
// was damaged and could not be moved aside: then it must not be replaced.
struct LoadedFile {
    nlohmann::json document = nlohmann::json::object();
    std::string error;
    bool writable() const { return error.empty(); }
};

// Call with the lock held. A file that is not a JSON object is renamed to
// "<file>.damaged-<UTC time>" (never over an existing file) and logged.
LoadedFile loadFile(const std::string& file);

// Replaces the file with `document`, atomically: a reader sees the old file
// or the new one, never a part. Returns an error text, empty on success.
std::string replaceFile(const std::string& file, const nlohmann::json& document);

// fsync of the file and its folder; a missing file is fine.
std::string syncFile(const std::string& file);

}  // namespace brindle::settings
