/*
 * Lists the cache folder, chooses entries by name and removes their files, either oldest first
 * until the total fits a limit or all that are not in use. Choosing works on the listing alone and
 * touches no file; removal then asks again, file by file, whether a live process holds it, since
 * that may have changed after the listing. Without a usable folder the removals report nothing
 * done, while measuring passes on the error.
 */
#include "cache_limit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "log.h"
#include "settings_suite.h"
#include "temporary_files.h"
#include "user_folders.h"

namespace brindle::ext {
namespace {

constexpr double kBytesPerMegabyte = 1e6;

// Removes the entry's files that no live process holds; returns the bytes freed.
uint64_t removeEntry(const CacheEntry& entry) {
    uint64_t freed = 0;
    for (const std::string& file : entry.files) {
        struct stat info {};
        // The size is taken first because it cannot be read once the file is gone.
        if (::lstat(file.c_str(), &info) == 0 && platform::removeIfAbandoned(file))
            freed += static_cast<uint64_t>(info.st_size);
    }
    return freed;
}

// The names must come from these same entries, since at() throws on an unknown one. The map holds
// pointers into the list, which must stay unchanged meanwhile.
CacheRemoval drop(const std::vector<CacheEntry>& entries, const std::vector<std::string>& names) {
    std::map<std::string, const CacheEntry*> byName;
    for (const CacheEntry& entry : entries) byName[entry.name] = &entry;
    CacheRemoval removal;
    for (const std::string& name : names) {
        const CacheEntry& entry = *byName.at(name);
        const uint64_t freed = removeEntry(entry);
        removal.bytes += freed;
        // An entry whose files were all held frees nothing and is not counted. One made up of
        // empty files frees nothing either, so it is recognised by its size of 0.
        if (freed > 0 || entry.bytes == 0) ++removal.entries;
    }
    for (const CacheEntry& entry : entries) removal.keptInUse += entry.inUse ? 1 : 0;
    return removal;
}

}  // namespace

uint64_t cacheLimitBytes() { return cacheLimitBytes(settings::SettingsSuite().snapshot()); }

uint64_t cacheLimitBytes(const settings::SettingsSnapshot& stored) {
    const std::optional<double> megabytes = stored.doubleForKey(settings::kCacheLimitKey);
    if (megabytes && (!std::isfinite(*megabytes) || *megabytes < 0))
        log::linef("the setting \"%s\" must be a number of megabytes, 0 or more; using %g",
                   settings::kCacheLimitKey, settings::kDefaultCacheLimitMegabytes);
    // A value of 0 is valid and leaves room for nothing; a negative, infinite or NaN value gives
    // way to the default.
    const double limit = megabytes && std::isfinite(*megabytes) && *megabytes >= 0
                             ? *megabytes
                             : settings::kDefaultCacheLimitMegabytes;
    // A megabyte is a million bytes here, so 500 becomes 500000000. The cap lies just below 2^64,
    // because converting a larger double to uint64_t is undefined.
    return static_cast<uint64_t>(std::min(limit * kBytesPerMegabyte, 1.8e19));
}

std::vector<std::string> entriesToDrop(std::vector<CacheEntry> entries, uint64_t limitBytes) {
    uint64_t total = 0;
    for (const CacheEntry& entry : entries) total += entry.bytes;
    // Equal times are settled by name, so the same listing always gives the same choice.
    std::sort(entries.begin(), entries.end(), [](const CacheEntry& a, const CacheEntry& b) {
        return a.lastUsedNanoseconds != b.lastUsedNanoseconds ? a.lastUsedNanoseconds < b.lastUsedNanoseconds
                                                              : a.name < b.name;
    });
    std::vector<std::string> names;
    // With a limit of 100 and entries of 60 (in use), 30 and 40 bytes, oldest first, the total is
    // 130: the first is skipped, the second chosen, and at 100 the loop stops. Entries in use
    // still count towards the total, so the rest may stay above the limit.
    for (const CacheEntry& entry : entries) {
        if (total <= limitBytes) break;
        if (entry.inUse) continue;
        names.push_back(entry.name);
        total -= entry.bytes;
    }
    return names;
}

CacheRemoval keepCacheWithinLimit() { return keepCacheWithinLimit(cacheLimitBytes()); }

CacheRemoval keepCacheWithinLimit(uint64_t limit) {
    const Result<std::string> folder = platform::privateTemporaryDirectory();
    if (!folder) return {};
    const std::vector<CacheEntry> entries = cacheEntries(*folder);
    const CacheRemoval removal = drop(entries, entriesToDrop(entries, limit));
    if (removal.entries > 0)
        log::linef("cache: dropped %zu least recently used analyses (%llu bytes) to keep within %llu bytes",
                   removal.entries, static_cast<unsigned long long>(removal.bytes),
                   static_cast<unsigned long long>(limit));
    return removal;
}

CacheRemoval clearCache() {
    const Result<std::string> folder = platform::privateTemporaryDirectory();
    if (!folder) return {};
    const std::vector<CacheEntry> entries = cacheEntries(*folder);
    std::vector<std::string> names;
    for (const CacheEntry& entry : entries)
        if (!entry.inUse) names.push_back(entry.name);
    return drop(entries, names);
}

// Entries in use are counted too, so the size can be above 0 right after clearing.
CacheSize measureCache() {
    const Result<std::string> folder = platform::privateTemporaryDirectory();
    CacheSize size;
    if (!folder) {
        size.error = folder.error();
        return size;
    }
    size.folder = *folder;
    for (const CacheEntry& entry : cacheEntries(*folder)) {
        size.bytes += entry.bytes;
        ++size.entries;
    }
    return size;
}

}  // namespace brindle::ext
