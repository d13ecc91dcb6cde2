#include "file_writing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "file_io.h"
#include "gathered_writing.h"
#include "io_context.h"
#include "write_behind.h"

namespace brindle::media {
namespace {

// The muxer's own small writes (box headers, the index) gather here; a packet
// bypasses it.
constexpr int kSmallWriteBuffer = 256 << 10;

struct FileWriting {
    explicit FileWriting(int fd) : fd(fd), flushing(fd), gathered(GatheredWriting::start(fd, flushing)) {}
    int fd;
    int64_t position = 0;  // where the next write goes
    int64_t end = 0;       // the furthest byte written
    int error = 0;
    WriteBehind flushing;
    // While the movie grows from front to back; gone at the first write
    // back into what was written out (the muxer filling in the index at the
    // end), and the rest goes straight to the file.
    std::unique_ptr<GatheredWriting> gathered;
};

// Everything gathered is in the file, which then takes writes anywhere.
bool settleGathered(FileWriting& file) {
    if (!file.gathered) return true;
    const int failed = file.gathered->settle();
    file.gathered.reset();
    if (failed != 0 && file.error == 0) file.error = AVERROR(failed);
    return failed == 0;
}

int writeOut(void* opaque, uint8_t* data, int size) {
    auto& file = *static_cast<FileWriting*>(opaque);
    const bool gathered = file.gathered && file.gathered->takes(file.position);
    if (gathered) {
        if (!file.gathered->write(data, static_cast<size_t>(size), file.position)) {
            file.error = AVERROR(errno);
            return file.error;
        }
    } else {
        if (!settleGathered(file)) return file.error;
        if (!platform::writeAllAt(file.fd, data, static_cast<size_t>(size), file.position)) {
            file.error = AVERROR(errno);
            return file.error;
        }
    }
    file.position += size;
    file.end = std::max(file.end, file.position);
    // The gathering thread tells of what it wrote itself.
    if (!gathered) file.flushing.wrote(file.end);
    return size;
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    auto& file = *static_cast<FileWriting*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return file.end;
    case SEEK_SET: break;
    case SEEK_CUR: offset += file.position; break;
    case SEEK_END: offset += file.end; break;
    default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    file.position = offset;
    return offset;
}

}  // namespace

AVIOContext* openFileWriting(int fd, int64_t expectedBytes) {
    // A file system without the call, or without the room for what is only
    // an upper estimate, still takes the movie as it comes: a disk that
    // really is too full fails the writing itself.
    if (expectedBytes > 0) ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, expectedBytes);
    auto* file = new (std::nothrow) FileWriting{fd};
    AVIOContext* io = file ? allocateIoContext(kSmallWriteBuffer, true, file, nullptr, writeOut, seekTo) : nullptr;
    if (!io) {
        delete file;
        ::close(fd);
        return nullptr;
    }
    // A packet's bytes skip the context's buffer: they are copied once, into
    // the gathering. Only what the muxer writes piece by piece collects there.
    io->direct = 1;
    return io;
}

int writeThroughFromHere(AVIOContext* io) {
    avio_flush(io);
    auto& file = *static_cast<FileWriting*>(io->opaque);
    settleGathered(file);
    return io->error < 0 ? io->error : file.error;
}

int closeFileWriting(AVIOContext* io) {
    if (!io) return 0;
    int result = writeThroughFromHere(io);
    auto* file = static_cast<FileWriting*>(io->opaque);
    freeIoContext(io);
    if (const int flushFailed = file->flushing.finish(); flushFailed != 0 && result == 0) result = AVERROR(flushFailed);
    // Blocks reserved past the end stay the file's until it is cut there.
    if (::ftruncate(file->fd, file->end) != 0 && result == 0) result = AVERROR(errno);
    if (::close(file->fd) != 0 && result == 0) result = AVERROR(errno);
    delete file;
    return result;
}

}  // namespace brindle::media
