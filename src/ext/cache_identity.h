// What a fingerprint cache entry knows of the media file it was made from,
// kept in the cache file's reserved block (the file's layout is unchanged):
// the file's identity (size, modification time to the nanosecond, inode,
// device, a digest of a few slices of its content) and a digest of the stored
// list. A cache entry serves a file only when all of it still holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media_time.h"
#include "par.h"

namespace brindle::ext {

struct MediaIdentity {
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    std::string contentDigest;  // MD5 of the size and three 64 KiB slices, in hex

    friend bool operator==(const MediaIdentity&, const MediaIdentity&) = default;
};

// The identity of the regular file at `path`, or nullopt when it cannot be
// read. Reads at most 192 KiB, whatever the file's size.
std::optional<MediaIdentity> mediaIdentityOf(const std::string& path);

// The length of the reserved block every cache file gets.
inline constexpr size_t kReservedBlockBytes = 400;

// The reserved block for a list of `samples` analysed samples of the file
// with this identity: kReservedBlockBytes of text.
std::string reservedBlockFor(const MediaIdentity& identity, const std::vector<fingerprint::par>& list,
                             uint64_t samples);

// Why a cache entry read back (its reserved block, list, the record count its
// header states, sample count) cannot serve the media file as it is now;
// empty when it can. `current` is
// the file's identity now (nullopt: unreadable), `duration` its length as
// probed (zero when unknown).
std::string cacheEntryProblem(const std::string& block, const std::vector<fingerprint::par>& list,
                              uint64_t storedRecordCount, uint64_t samples, const std::optional<MediaIdentity>& current,
                              const media::MediaTime& duration);

}  // namespace brindle::ext
