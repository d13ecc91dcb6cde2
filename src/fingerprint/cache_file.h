// The fingerprint cache file: a clip's landmark list, the sample count it was
// computed from and an opaque reserved block, so a file selected again is not
// analysed again. Layout: little-endian uint64 N, L, S; N 16-byte records; L bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "par.h"

namespace brindle::fingerprint {

// Writes the cache file at `path`. The file appears under its name only when
// complete (it is written beside it and renamed), so an interrupted write or a
// full disk never leaves a short file behind. Returns whether it was written.
bool writeMatrixWithMetadata(const char* path, const std::vector<par>& list, const char* metadata,
                             std::uint64_t metadataLength, std::uint64_t sampleCount);

// Outcome of reading a cache file. On failure `error` holds one of "File error",
// "Memory error", "Reading error par vector", "Reading error 500 metadata" and
// `detail` says why in words; the list is then empty.
struct CacheFileRead {
    std::vector<par> list;
    // The header's record count as stored. The list's length comes from the
    // file's size; a caller can tell a file that was cut or grown by the two.
    std::uint64_t storedRecordCount = 0;
    std::string error;
    std::string detail;

    bool ok() const { return error.empty(); }
};

// Reads the cache file at `path`. The record count comes from the file's size:
// every whole 16-byte record between the header and the reserved block. The
// reserved block goes to `metadata`, which has room for `metadataCapacity`
// bytes; a file that announces a longer block is refused. `*sampleCount`
// receives S on success; nothing is written through either pointer on failure.
CacheFileRead readMatrixWithMetadata(const char* path, char* metadata, std::size_t metadataCapacity,
                                     std::uint64_t* sampleCount);

// The sample count S of the cache file at `path` from its header alone, when
// the header is one readMatrixWithMetadata accepts with room for
// `metadataCapacity` bytes of reserved block; 0 otherwise. The records are not
// read: for reporting on a file just written or loaded.
std::uint64_t readCachedSampleCount(const char* path, std::size_t metadataCapacity);

}  // namespace brindle::fingerprint
