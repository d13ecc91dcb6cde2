// Reading a file's bytes at given offsets, for the container readers: pread
// on one descriptor, big- and little-endian numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brindle::ext {

class FileBytes {
public:
    // Opens without blocking (a FIFO never stalls the caller); ok() tells.
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool ok() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    // Exactly n bytes at offset, or false.
    bool read(uint64_t offset, void* out, size_t n) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

uint32_t bigEndian32(const unsigned char* p);
uint64_t bigEndian64(const unsigned char* p);
uint32_t littleEndian32(const unsigned char* p);
uint64_t littleEndian64(const unsigned char* p);

}  // namespace brindle::ext
