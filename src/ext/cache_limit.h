// Keeps the cache of analyses within the room the settings give it
// (settings::kCacheLimitKey) by dropping the entries used least recently,
// and empties it on request. An entry a job may still need is never dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cache_entries.h"

namespace brindle::settings {
class SettingsSnapshot;
}

namespace brindle::ext {

// The limit the settings give, in bytes: as stored now, or as read before.
uint64_t cacheLimitBytes();
uint64_t cacheLimitBytes(const settings::SettingsSnapshot& settings);

// Which entries to drop so that the rest fit in limitBytes: the least
// recently used first, never one in use. Their names, in the order chosen.
std::vector<std::string> entriesToDrop(std::vector<CacheEntry> entries, uint64_t limitBytes);

struct CacheRemoval {
    size_t entries = 0;  // dropped
    uint64_t bytes = 0;  // freed
    size_t keptInUse = 0;
};

// Drops entries until the cache fits its limit (the stored one, or
// limitBytes). Logs what it dropped.
CacheRemoval keepCacheWithinLimit();
CacheRemoval keepCacheWithinLimit(uint64_t limitBytes);

// Drops every entry not in use.
CacheRemoval clearCache();

// What the cache folder holds now.
struct CacheSize {
    std::string folder;  // empty when the folder cannot be used
    std::string error;   // why not
    uint64_t bytes = 0;
    size_t entries = 0;
};
CacheSize measureCache();

}  // namespace brindle::ext
