// Flushing a file to disk while it is still being written: a thread of its
// own makes what was written so far durable, again and again, so the disk is
// busy all along instead of only at the closing flush, and that flush finds
// little left. The writer is held back while too much is written and not yet
// on disk, so memory stays flat however long the file grows.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace brindle::media {

class WriteBehind {
public:
    // Flushes fd (kept open by the caller until finish() returned) once
    // every flushStep bytes written, and holds the writer while more than
    // mostUnflushed bytes are not yet on disk.
    explicit WriteBehind(int fd, int64_t flushStep = 32 << 20, int64_t mostUnflushed = 512 << 20);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    ~WriteBehind();

    // The file now holds end bytes; may wait for the disk.
    void wrote(int64_t end);
    // Stops flushing (what is left is the closing flush's); the errno of the
    // first flush that failed, or 0.
    int finish();

private:
    void flushWhileWriting();

    const int fd_;
    const int64_t flushStep_;
    const int64_t mostUnflushed_;
    std::mutex mutex_;
    std::condition_variable moreWritten_;
    std::condition_variable moreFlushed_;
    int64_t written_ = 0;
    int64_t flushed_ = 0;
    bool finishing_ = false;
    int error_ = 0;
    // Started last, once everything it reads is there; none when no thread
    // could be made, and then the closing flush does it all.
    std::thread thread_;
};

}  // namespace brindle::media
