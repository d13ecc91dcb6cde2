/*
 * Pairs the writer with a flushing thread through two byte counts, written_ and flushed_, guarded
 * by one mutex. wrote() raises the first and wakes the thread, which syncs the file, raises the
 * second and wakes a writer held back by the limit.
 */
#include "write_behind.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace brindle::media {

WriteBehind::WriteBehind(int fd, int64_t flushStep, int64_t mostUnflushed)
    : fd_(fd), flushStep_(flushStep), mostUnflushed_(mostUnflushed) {
    try {
        thread_ = std::thread(&WriteBehind::flushWhileWriting, this);
    } catch (const std::system_error&) {
    }
}

WriteBehind::~WriteBehind() { finish(); }

void WriteBehind::wrote(int64_t end) {
    std::unique_lock lock(mutex_);
    written_ = end;
    // Without a thread nobody would ever raise flushed_, so waiting below could block forever.
    if (!thread_.joinable() || written_ - flushed_ < flushStep_) return;
    moreWritten_.notify_one();
    // A failed flush stops the flushing: the writing goes on unheld and the
    // error is the finish's.
    moreFlushed_.wait(lock, [&] { return written_ - flushed_ <= mostUnflushed_ || error_ != 0; });
}

int WriteBehind::finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    moreWritten_.notify_one();
    if (thread_.joinable()) thread_.join();
    // Read without the lock: after the join no other thread changes it.
    return error_;
}

void WriteBehind::flushWhileWriting() {
    std::unique_lock lock(mutex_);
    while (true) {
        moreWritten_.wait(lock, [&] { return finishing_ || written_ - flushed_ >= flushStep_; });
        if (finishing_) return;
        // The end is noted before unlocking, since the writer may add bytes during the sync that
        // it need not cover.
        const int64_t upTo = written_;
        lock.unlock();
        const int failed = ::fdatasync(fd_) == 0 ? 0 : errno;
        lock.lock();
        flushed_ = upTo;
        if (failed != 0) error_ = failed;
        moreFlushed_.notify_all();
        if (failed != 0) return;
    }
}

}  // namespace brindle::media
