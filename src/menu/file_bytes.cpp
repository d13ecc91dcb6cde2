/*
 * Opens a regular file, takes its size once at opening, and serves exact-length reads within that
 * size plus integer decoding in either byte order.
 */
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brindle::ext {

FileBytes::FileBytes(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) size_ = static_cast<uint64_t>(info.st_size);
}

FileBytes::~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileBytes::read(uint64_t offset, void* out, size_t n) const {
    // Subtracting instead of adding offset and n avoids wrap-around: with size_ 100, offset 96 and
    // n 8, 8 > 4 refuses the read. The offset test must come first, or size_ - offset could wrap.
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    while (n > 0) {
        const ssize_t got = ::pread(fd_, bytes, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file now ends before the size taken at opening; out may already be partly
        // filled.
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint64_t bigEndian64(const unsigned char* p) { return uint64_t{bigEndian32(p)} << 32 | bigEndian32(p + 4); }

uint32_t littleEndian32(const unsigned char* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

uint64_t littleEndian64(const unsigned char* p) {
    return uint64_t{littleEndian32(p + 4)} << 32 | littleEndian32(p);
}

}  // namespace brindle::ext
