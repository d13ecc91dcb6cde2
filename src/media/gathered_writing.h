// The muxer writes a movie a packet at a time, in pieces of a few tens of
// kilobytes that start and end inside pages. For the kernel each such piece
// costs a partial page at both ends, zeroed and copied into twice: writing a
// movie that way takes twice the processor time of writing the same bytes in
// whole pages. Here the pieces gather in large buffers that start and end on
// page boundaries, and a thread of its own hands each full buffer to the file
// while the next one fills, so the reading and muxing never wait for the
// kernel's copy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brindle::media {

class WriteBehind;

class GatheredWriting {
public:
    // Gathered writing to fd from its offset 0 on, each buffer written out
    // reported to flushing (which outlives this object); null when the memory
    // or a thread cannot be had, and fd is then written as before.
    static std::unique_ptr<GatheredWriting> start(int fd, WriteBehind& flushing);
    ~GatheredWriting();
    GatheredWriting(const GatheredWriting&) = delete;
    GatheredWriting& operator=(const GatheredWriting&) = delete;

    // Whether a write at offset can still be taken: it lands in the bytes
    // not yet handed to the file, or not far past them.
    bool takes(int64_t offset) const;
    // Takes size bytes for offset, where takes() said so (a gap before them
    // reads as zeros); false with errno set when an earlier write failed.
    bool write(const uint8_t* data, size_t size, int64_t offset);
    // Writes out everything taken and waits for it; afterwards fd is the
    // caller's alone again. 0, or the errno of the first write that failed.
    int settle();

private:
    struct Buffer {
        uint8_t* bytes = nullptr;
        int64_t offset = 0;  // in the file
        size_t size = 0;     // taken
    };

    GatheredWriting(int fd, WriteBehind& flushing);
    bool queueFilled();
    void writeQueued();

    const int fd_;
    WriteBehind& flushing_;
    std::vector<std::unique_ptr<uint8_t[]>> memory_;
    Buffer filling_;
    int64_t end_ = 0;  // where the bytes taken end

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable written_;
    std::deque<Buffer> queue_;  // full, for the thread
    std::vector<Buffer> free_;  // written, to fill again
    bool writing_ = false;      // the thread holds a buffer
    bool stopping_ = false;
    int error_ = 0;
    std::thread thread_;
};

}  // namespace brindle::media
