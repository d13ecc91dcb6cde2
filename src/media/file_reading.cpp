/*
 * Lets libavformat read and seek through a plain descriptor. The context's opaque pointer carries
 * a small heap record with the descriptor, from which both callbacks, the read-ahead switch and
 * the closing fetch it; closing frees the record along with the context.
 */
#include "file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "io_context.h"

namespace brindle::media {
namespace {

struct FileReading {
    int fd;
};

int readInto(void* opaque, uint8_t* buffer, int size) {
    const int fd = static_cast<FileReading*>(opaque)->fd;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(size));
        if (got > 0) return static_cast<int>(got);
        // libavformat expects the end of the file as an error code, not as read's 0.
        if (got == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<FileReading*>(opaque)->fd;
    // A query for the size, which must leave the read position alone.
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a libavformat flag that lseek would not understand.
    const off_t position = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return position >= 0 ? static_cast<int64_t>(position) : AVERROR(errno);
}

}  // namespace

AVIOContext* openFileReading(int fd, int bufferBytes) {
    auto* reading = new (std::nothrow) FileReading{fd};
    AVIOContext* io = reading ? allocateIoContext(bufferBytes, false, reading, readInto, nullptr, seekTo) : nullptr;
    if (!io) {
        delete reading;
        ::close(fd);
    }
    return io;
}

void closeFileReading(AVIOContext* io) {
    if (!io) return;
    // Fetched first, because io is gone after freeIoContext.
    auto* reading = static_cast<FileReading*>(io->opaque);
    freeIoContext(io);
    ::close(reading->fd);
    delete reading;
}

void stopReadAhead(AVIOContext* io) {
    if (io) ::posix_fadvise(static_cast<FileReading*>(io->opaque)->fd, 0, 0, POSIX_FADV_RANDOM);
}

}  // namespace brindle::media
