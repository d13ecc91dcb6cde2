/*
 * Lists a cache folder and groups its files into entries by the first 32 characters of their
 * names, summing sizes and keeping the latest time. Marking a file used moves only its access
 * time, which is enough because an entry's last use is the later of access and change.
 */
#include "cache_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "leftovers.h"
#include "temporary_files.h"

namespace brindle::ext {
namespace {

int64_t nanoseconds(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec; }

}  // namespace

std::vector<CacheEntry> cacheEntries(const std::string& folder) {
    std::map<std::string, CacheEntry> byName;
    DIR* listing = ::opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (!listing) return {};
    const time_t now = std::time(nullptr);
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        const bool temporary = isTemporaryCacheName(name);
        const bool wav = isFinishedWavName(name);
        if (!temporary && !wav && !isCacheFileName(name)) continue;
        const std::string path = folder + name;
        struct stat info {};
        // lstat does not follow links, so a symbolic link is passed over, as is a file removed
        // since the listing read its name.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        CacheEntry& entry = byName[name.substr(0, 32)];
        entry.name = name.substr(0, 32);
        entry.files.push_back(path);
        entry.bytes += static_cast<uint64_t>(info.st_size);
        entry.lastUsedNanoseconds = std::max({entry.lastUsedNanoseconds, nanoseconds(info.st_atim),
                                              nanoseconds(info.st_mtim)});
        // Only temporary names are tested for a holder, and only sound files for age.
        if ((temporary && platform::isHeld(path)) || (wav && info.st_mtime + kWavGraceSeconds >= now))
            entry.inUse = true;
    }
    ::closedir(listing);
    std::vector<CacheEntry> entries;
    for (auto& [name, entry] : byName) entries.push_back(std::move(entry));
    return entries;
}

void markCacheFileUsed(const std::string& cacheFile) {
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, cacheFile.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace brindle::ext
