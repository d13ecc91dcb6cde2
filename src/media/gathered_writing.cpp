#include "gathered_writing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "file_io.h"
#include "write_behind.h"

namespace brindle::media {
namespace {

// One write to the file: whole pages, and large enough that the call costs
// nothing beside the copy. (256 kB to 4 MB measured the same.)
constexpr size_t kBufferBytes = 1 << 20;
// One filling while the others wait for the thread.
constexpr int kBuffers = 4;
// A skip forward of up to this much (the room the index keeps at the front)
// is taken as zeros.
constexpr int64_t kLongestGap = 64 << 20;

}  // namespace

GatheredWriting::GatheredWriting(int fd, WriteBehind& flushing) : fd_(fd), flushing_(flushing) {}

std::unique_ptr<GatheredWriting> GatheredWriting::start(int fd, WriteBehind& flushing) {
    std::unique_ptr<GatheredWriting> writing(new (std::nothrow) GatheredWriting(fd, flushing));
    if (!writing) return nullptr;
    for (int i = 0; i < kBuffers; ++i) {
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[kBufferBytes]);
        if (!bytes) return nullptr;
        writing->free_.push_back({bytes.get(), 0, 0});
        writing->memory_.push_back(std::move(bytes));
    }
    writing->filling_ = writing->free_.back();
    writing->free_.pop_back();
    try {
        writing->thread_ = std::thread(&GatheredWriting::writeQueued, writing.get());
    } catch (const std::system_error&) {
        return nullptr;
    }
    return writing;
}

GatheredWriting::~GatheredWriting() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
}

bool GatheredWriting::takes(int64_t offset) const {
    return filling_.bytes && offset >= filling_.offset && offset - end_ <= kLongestGap;
}

bool GatheredWriting::write(const uint8_t* data, size_t size, int64_t offset) {
    // What lands on bytes already taken replaces them (the muxer filling in
    // a size); the rest is appended, after a gap of zeros if it skips ahead.
    if (offset < end_) {
        const size_t over = std::min(size, static_cast<size_t>(end_ - offset));
        std::memcpy(filling_.bytes + (offset - filling_.offset), data, over);
        data += over;
        size -= over;
        offset += static_cast<int64_t>(over);
    }
    size_t gap = offset > end_ ? static_cast<size_t>(offset - end_) : 0;
    while (gap > 0 || size > 0) {
        const size_t room = kBufferBytes - filling_.size;
        uint8_t* to = filling_.bytes + filling_.size;
        size_t taken = 0;
        if (gap > 0) {
            taken = std::min(room, gap);
            std::memset(to, 0, taken);
            gap -= taken;
        } else {
            taken = std::min(room, size);
            std::memcpy(to, data, taken);
            data += taken;
            size -= taken;
        }
        filling_.size += taken;
        end_ += static_cast<int64_t>(taken);
        if (filling_.size == kBufferBytes && !queueFilled()) return false;
    }
    return true;
}

bool GatheredWriting::queueFilled() {
    std::unique_lock lock(mutex_);
    if (error_ == 0) {
        queue_.push_back(filling_);
        queued_.notify_one();
        written_.wait(lock, [&] { return !free_.empty() || error_ != 0; });
    }
    if (error_ != 0) {
        // Nothing more is written; the buffer is only reused.
        filling_.offset = end_;
        filling_.size = 0;
        errno = error_;
        return false;
    }
    filling_ = free_.back();
    free_.pop_back();
    filling_.offset = end_;
    filling_.size = 0;
    return true;
}

int GatheredWriting::settle() {
    std::unique_lock lock(mutex_);
    if (filling_.size > 0 && error_ == 0) {
        queue_.push_back(filling_);
        queued_.notify_one();
    }
    filling_ = {};
    written_.wait(lock, [&] { return queue_.empty() && !writing_; });
    return error_;
}

void GatheredWriting::writeQueued() {
    std::unique_lock lock(mutex_);
    while (true) {
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        const Buffer buffer = queue_.front();
        queue_.pop_front();
        writing_ = true;
        const bool failedBefore = error_ != 0;
        lock.unlock();
        int failed = 0;
        if (!failedBefore) {
            failed = platform::writeAllAt(fd_, buffer.bytes, buffer.size, buffer.offset) ? 0 : errno;
            if (failed == 0) flushing_.wrote(buffer.offset + static_cast<int64_t>(buffer.size));
        }
        lock.lock();
        writing_ = false;
        free_.push_back(buffer);
        if (failed != 0 && error_ == 0) error_ = failed;
        written_.notify_all();
    }
}

}  // namespace brindle::media
