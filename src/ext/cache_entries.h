// What the cache folder holds, entry by entry: each analysed media file's
// fingerprint cache file (<name>.BRDATA) together with its extracted sound
// (<name>.WAV) and any temporary file being written for it, with the bytes
// they take and when the entry was last used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brindle::ext {

struct CacheEntry {
    std::string name;                // the media-path name the files share
    std::vector<std::string> files;  // full paths
    uint64_t bytes = 0;
    int64_t lastUsedNanoseconds = 0;  // the latest access or change of its files
    // A job may still need it: a temporary file that a live process holds,
    // or extracted sound waiting for its fingerprinting (kWavGraceSeconds).
    bool inUse = false;
};

// The entries of the cache folder `folder` (ending with "/"), in no order.
// Files whose names we never give are not ours and are left out.
std::vector<CacheEntry> cacheEntries(const std::string& folder);

// Marks the cache file as just used, so that it is dropped last; its
// contents and modification time stay as they are.
void markCacheFileUsed(const std::string& cacheFile);

}  // namespace brindle::ext
