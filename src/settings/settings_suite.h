// The settings suite both programs share: one JSON file per user, opened anew
// by name at every use. Every write replaces the file atomically under a lock
// held across read-modify-write, and a damaged file is moved aside, not lost.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "user_folders.h"

namespace brindle::settings {

// The approved locations: an array of bookmark strings, in the order added.
inline constexpr const char* kApprovedLocationsKey = "urlsasdata";
// The match strength: a number, written as a 64-bit float.
inline constexpr const char* kStrengthKey = "strength";
// Whether a new movie also keeps the camera's own sound: a boolean, absent
// meaning no.
inline constexpr const char* kKeepCameraAudioKey = "keepcameraaudio";

// How much room the cache of analyses may take, in megabytes (1,000,000
// bytes; fractions allowed): a number, absent meaning
// kDefaultCacheLimitMegabytes. The least recently used analyses go first.
inline constexpr const char* kCacheLimitKey = "cachelimitmegabytes";
inline constexpr double kDefaultCacheLimitMegabytes = 4000;

// The suite as it was read once: every key from one read of the file. A
// command that needs several keys (the strength, the approved folders,
// whether to keep the camera's sound, the cache's limit) takes one snapshot
// at its start instead of reading the file again for each. Empty (every key
// absent) when default-made.
class SettingsSnapshot {
public:
    SettingsSnapshot() = default;

    // The stored value, or nullopt when the key is absent.
    std::optional<nlohmann::json> objectForKey(const std::string& key) const;
    // A number (nullopt when absent or not a number).
    std::optional<double> doubleForKey(const std::string& key) const;
    // The same narrowed to 32 bits; 0 when absent, as the matcher expects.
    float floatForKey(const std::string& key) const;
    // A boolean (nullopt when absent or not a boolean).
    std::optional<bool> boolForKey(const std::string& key) const;
    // An array of strings (nullopt when absent or of another kind; entries
    // that are not strings are skipped).
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;

private:
    friend class SettingsSuite;
    nlohmann::json document_ = nlohmann::json::object();
};

// A handle on the suite. It holds only the file's path: every call reads the
// file again, so each process sees the other's last write at once.
//
// Reading never fails: a missing file, an unreadable one or a damaged one
// reads as empty (the last two are logged; a damaged file is renamed to
// "settings.json.damaged-<time>" first). Writes report failures as a Status
// (result.h) and leave the stored file as it was.
class SettingsSuite {
public:
    // The suite of this name lives in ${XDG_CONFIG_HOME:-~/.config}/<name>/.
    // A name that is not a plain folder name opens nothing: reads are empty
    // and writes fail.
    explicit SettingsSuite(const std::string& suiteName = platform::kSuiteName);

    const std::string& filePath() const { return path_; }

    // Every key as stored now, from one read of the file.
    SettingsSnapshot snapshot() const;

    // The stored value, or nullopt when the key is absent.
    std::optional<nlohmann::json> objectForKey(const std::string& key) const;

    // A number (nullopt when absent or not a number).
    std::optional<double> doubleForKey(const std::string& key) const;
    // The same narrowed to 32 bits; 0 when absent, as the matcher expects.
    float floatForKey(const std::string& key) const;

    // A boolean (nullopt when absent or not a boolean).
    std::optional<bool> boolForKey(const std::string& key) const;
    Status setBool(bool value, const std::string& key);

    // An array of strings (nullopt when absent or of another kind; entries
    // that are not strings are skipped).
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;

    Status setObject(const nlohmann::json& value, const std::string& key);
    // Non-finite numbers are refused: the file format cannot hold them.
    Status setDouble(double value, const std::string& key);
    Status setStringArray(const std::vector<std::string>& value, const std::string& key);
    Status removeObjectForKey(const std::string& key);

    // Read-modify-write of one key while the lock is held, so no other
    // process's write can slip in between. `change` sees the current value
    // (nullopt when absent) and may replace it, set it to nullopt to remove
    // the key, or return a failed Status to write nothing.
    using Change = std::function<Status(std::optional<nlohmann::json>& value)>;
    Status update(const std::string& key, const Change& change);

    // Flushes the stored file and its folder entry to disk. Nothing stored
    // yet is not an error.
    Status synchronize();

private:
    std::string path_;   // empty when the name was refused
    std::string error_;  // why the name was refused
};

}  // namespace brindle::settings
