// The settings file on disk: an advisory lock beside it, loading with damaged
// files moved aside, and atomic replacement (temporary file, fsync, rename).
// The suite builds its key operations on these; nothing here throws.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <string>

#include "result.h"

namespace brindle::settings {

// Limits on what a settings file may be. The file is the user's own and can
// be edited by hand; these keep a mistaken or hostile edit from hanging or
// crashing both programs. Real settings are a few kilobytes, a few levels deep.
inline constexpr std::size_t kMaximumSettingsBytes = 1 << 20;
inline constexpr std::size_t kMaximumSettingsDepth = 64;
// How long to wait for another process's lock before giving up with a message.
inline constexpr std::chrono::milliseconds kSettingsLockTimeout{5000};

// Holds an exclusive flock on "<file>.lock" for its lifetime. A separate lock
// file is needed because the settings file itself is replaced by rename, and
// a lock on a replaced inode guards nothing.
class FileLock {
public:
    // With `create`, the folder is made (mode 0700) if missing. Without it, a
    // missing folder gives no lock and no error: there is nothing to guard.
    // A lock still held by another process after `timeout` gives no lock and
    // an error that says so.
    FileLock(const std::string& file, bool create,
             std::chrono::milliseconds timeout = kSettingsLockTimeout);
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

// Call with the lock held (`locked`). A file that is not a JSON object, is
// larger than kMaximumSettingsBytes or nests deeper than
// kMaximumSettingsDepth is renamed to "<file>.damaged-<UTC time>" (never over
// an existing file) and logged; without the lock it is only logged. Anything
// but a regular file (or a link to one) is refused and left in place.
LoadedFile loadFile(const std::string& file, bool locked = true);

// Replaces the file with `document`, atomically: a reader sees the old file
// or the new one, never a part. A document too large to be read back is
// refused.
Status replaceFile(const std::string& file, const nlohmann::json& document);

// fsync of the file and its folder; a missing file is fine.
Status syncFile(const std::string& file);

}  // namespace brindle::settings
