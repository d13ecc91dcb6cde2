// Reading and writing the fingerprint cache file with plain POSIX I/O: the
// reader reports every failure as a value, because a damaged cache file must
// cost one re-analysis, never the process.
#include "cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <stdexcept>

#include "file_io.h"
#include "safe_write.h"

namespace brindle::fingerprint {

using platform::readExactly;

namespace {

constexpr std::uint64_t headerBytes = 24;
constexpr std::uint64_t recordBytes = sizeof(par);

// The file is little-endian whatever the machine.
std::uint64_t littleEndian(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(word);
    return word;
}

void recordsToLittleEndian(std::vector<par>& list) {
    if constexpr (std::endian::native == std::endian::big) {
        for (par& p : list) p = par{littleEndian(p.time), littleEndian(p.hash)};
    }
}

// The records as the file holds them: the list itself on a little-endian
// machine (a clip's list is megabytes, not copied for nothing), else a
// swapped copy kept in `swapped`.
const std::vector<par>& littleEndianRecords(const std::vector<par>& list, std::vector<par>& swapped) {
    if constexpr (std::endian::native == std::endian::little) return list;
    swapped = list;
    recordsToLittleEndian(swapped);
    return swapped;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string formatted(const char* format, std::uint64_t a, std::uint64_t b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

CacheFileRead failure(const char* error, std::string detail) {
    CacheFileRead result;
    result.error = error;
    result.detail = std::move(detail);
    return result;
}

}  // namespace

bool writeMatrixWithMetadata(const char* path, const std::vector<par>& landmarks, const char* metadata,
                             std::uint64_t metadataLength, std::uint64_t sampleCount) {
    if (path == nullptr || (metadataLength > 0 && metadata == nullptr)) return false;

    const std::uint64_t header[3] = {littleEndian(landmarks.size()), littleEndian(metadataLength),
                                     littleEndian(sampleCount)};
    std::vector<par> swapped;
    const std::vector<par>& list = littleEndianRecords(landmarks, swapped);
    // Forced to the device before the rename, so that after a crash the name
    // holds either the old file or the complete new one.
    const auto bytes = [](const void* data, std::uint64_t length) {
        return std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(length));
    };
    return platform::writeFileSafely(path, {bytes(header, sizeof header), bytes(list.data(), list.size() * recordBytes),
                                            bytes(metadata, metadataLength)})
        .ok();
}

namespace {

struct Header {
    std::uint64_t fileSize = 0;
    std::uint64_t storedRecordCount = 0;
    std::uint64_t metadataLength = 0;
    std::uint64_t samples = 0;
};

// Opens the file at `path` into `file` and reads its header, checked against
// the file's size and the room for the reserved block; the failure otherwise.
CacheFileRead readHeader(const char* path, std::size_t metadataCapacity, FileDescriptor& file, Header& header) {
    if (path == nullptr) return failure("File error", "no path given");
    // Non-blocking open: a FIFO at the path must not hang the caller.
    file.reset(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return failure("File error", std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return failure("File error", std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return failure("File error", "not a regular file");

    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    if (fileSize < headerBytes) {
        return failure("Reading error par vector",
                       formatted("the file is %" PRIu64 " bytes long, shorter than its 24-byte header", fileSize));
    }
    std::uint64_t words[3];
    if (!readExactly(file.get(), words, sizeof words)) {
        return failure("Reading error par vector", "the header could not be read");
    }
    const std::uint64_t metadataLength = littleEndian(words[1]);
    if (metadataLength > fileSize - headerBytes) {
        return failure("Reading error par vector",
                       formatted("the file is %" PRIu64 " bytes long, shorter than its header and its %" PRIu64
                                 "-byte reserved block",
                                 fileSize, metadataLength));
    }
    if (metadataLength > metadataCapacity) {
        return failure("Reading error 500 metadata",
                       formatted("the reserved block of %" PRIu64 " bytes exceeds the %" PRIu64 " bytes of room for it",
                                 metadataLength, metadataCapacity));
    }
    header = {fileSize, littleEndian(words[0]), metadataLength, littleEndian(words[2])};
    return {};
}

}  // namespace

std::uint64_t readCachedSampleCount(const char* path, std::size_t metadataCapacity) {
    FileDescriptor file(-1);
    Header header;
    return readHeader(path, metadataCapacity, file, header).ok() ? header.samples : 0;
}

CacheFileRead readMatrixWithMetadata(const char* path, char* metadata, std::size_t metadataCapacity,
                                     std::uint64_t* sampleCount) {
    FileDescriptor file(-1);
    Header header;
    if (CacheFileRead failed = readHeader(path, metadataCapacity, file, header); !failed.ok()) return failed;
    const std::uint64_t fileSize = header.fileSize;
    const std::uint64_t metadataLength = header.metadataLength;

    // The size decides the record count; `recordCount` in the header is not trusted.
    const std::uint64_t regionBytes = fileSize - headerBytes - metadataLength;
    const std::uint64_t count = regionBytes / recordBytes;
    CacheFileRead result;
    try {
        result.list.resize(count);
    } catch (const std::exception&) {
        return failure("Memory error", formatted("no memory for %" PRIu64 " landmark records", count));
    }
    char partialRecord[recordBytes];
    if (!readExactly(file.get(), result.list.data(), count * recordBytes) ||
        !readExactly(file.get(), partialRecord, regionBytes % recordBytes)) {
        return failure("Reading error par vector", "the landmark records could not be read");
    }
    if (!readExactly(file.get(), metadata, metadataLength)) {
        return failure("Reading error 500 metadata", "the reserved block could not be read");
    }
    recordsToLittleEndian(result.list);
    result.storedRecordCount = header.storedRecordCount;
    *sampleCount = header.samples;
    return result;
}

}  // namespace brindle::fingerprint
