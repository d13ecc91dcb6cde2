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
#include <stdexcept>

#include "temporary_files.h"

namespace brindle::fingerprint {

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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { closeNow(); }
    int get() const { return fd_; }
    bool closeNow() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Moves exactly `length` bytes through read(2) or write(2), resuming after
// short transfers and interruptions; false when the file ends early or a call fails.
template <typename Byte, typename Transfer>
bool transferFully(Byte* buffer, std::uint64_t length, Transfer transfer) {
    while (length > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, 1u << 30));
        const ssize_t moved = transfer(buffer, chunk);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        buffer += moved;
        length -= static_cast<std::uint64_t>(moved);
    }
    return true;
}

bool readFully(int fd, void* buffer, std::uint64_t length) {
    return transferFully(static_cast<char*>(buffer), length,
                         [fd](char* at, std::size_t chunk) { return ::read(fd, at, chunk); });
}

bool writeFully(int fd, const void* buffer, std::uint64_t length) {
    return transferFully(static_cast<const char*>(buffer), length,
                         [fd](const char* at, std::size_t chunk) { return ::write(fd, at, chunk); });
}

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

bool writeMatrixWithMetadata(const char* path, std::vector<par> list, const char* metadata,
                             std::uint64_t metadataLength, std::uint64_t sampleCount) {
    if (path == nullptr || (metadataLength > 0 && metadata == nullptr)) return false;

    std::string temporary;
    int tracked = -1;
    FileDescriptor file(brindle::platform::createTemporaryFile(std::string(path) + ".", "", &temporary, &tracked));
    if (file.get() < 0) return false;

    const std::uint64_t header[3] = {littleEndian(list.size()), littleEndian(metadataLength),
                                     littleEndian(sampleCount)};
    recordsToLittleEndian(list);
    // Forced to the device before the rename, so that after a crash the name
    // holds either the old file or the complete new one.
    const bool written = writeFully(file.get(), header, sizeof header) &&
                         writeFully(file.get(), list.data(), list.size() * recordBytes) &&
                         writeFully(file.get(), metadata, metadataLength) && ::fsync(file.get()) == 0;
    const bool renamed = file.closeNow() && written && ::rename(temporary.c_str(), path) == 0;
    if (!renamed) ::unlink(temporary.c_str());
    brindle::platform::untrackTemporaryFile(tracked);
    return renamed;
}

CacheFileRead readMatrixWithMetadata(const char* path, char* metadata, std::size_t metadataCapacity,
                                     std::uint64_t* sampleCount) {
    if (path == nullptr) return failure("File error", "no path given");
    // Non-blocking open: a FIFO at the path must not hang the caller.
    FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return failure("File error", std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return failure("File error", std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return failure("File error", "not a regular file");

    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    if (fileSize < headerBytes) {
        return failure("Reading error par vector",
                       formatted("the file is %" PRIu64 " bytes long, shorter than its 24-byte header", fileSize));
    }
    std::uint64_t header[3];
    if (!readFully(file.get(), header, sizeof header)) {
        return failure("Reading error par vector", "the header could not be read");
    }
    const std::uint64_t metadataLength = littleEndian(header[1]);
    const std::uint64_t samples = littleEndian(header[2]);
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
    if (!readFully(file.get(), result.list.data(), count * recordBytes) ||
        !readFully(file.get(), partialRecord, regionBytes % recordBytes)) {
        return failure("Reading error par vector", "the landmark records could not be read");
    }
    if (!readFully(file.get(), metadata, metadataLength)) {
        return failure("Reading error 500 metadata", "the reserved block could not be read");
    }
    recordsToLittleEndian(result.list);
    result.storedRecordCount = littleEndian(header[0]);
    *sampleCount = samples;
    return result;
}

}  // namespace brindle::fingerprint
