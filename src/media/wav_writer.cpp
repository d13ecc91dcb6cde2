#include "wav_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "temporary_files.h"

namespace brindle::media {
namespace {

constexpr size_t kBufferBytes = 1 << 16;
constexpr uint64_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - 36;

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

bool writeAll(int fd, const uint8_t* data, size_t size, off_t at, bool positioned) {
    while (size > 0) {
        const ssize_t written = positioned ? ::pwrite(fd, data, size, at) : ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        at += written;
    }
    return true;
}

}  // namespace

std::array<uint8_t, units::wavHeaderBytes> canonicalWavHeader(int sampleRate, uint32_t dataBytes) {
    std::array<uint8_t, units::wavHeaderBytes> header{};
    uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);                                  // fmt chunk size
    put16(h + 20, 1);                                   // linear PCM
    put16(h + 22, 1);                                   // channels
    put32(h + 24, static_cast<uint32_t>(sampleRate));
    put32(h + 28, static_cast<uint32_t>(sampleRate) * 2);  // bytes per second
    put16(h + 32, 2);                                   // bytes per sample frame
    put16(h + 34, 16);                                  // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
    return header;
}

WavWriter::~WavWriter() {
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    if (fd_ >= 0) ::close(fd_);
    platform::untrackTemporaryFile(tracked_);
}

bool WavWriter::fail(const std::string& what) {
    code_ = -errno;
    error_ = what + ": " + std::strerror(errno);
    return false;
}

bool WavWriter::create(const std::string& finalPath, int sampleRate) {
    finalPath_ = finalPath;
    sampleRate_ = sampleRate;
    const int fd = platform::createTemporaryFile(finalPath + ".", "", &temporaryPath_, &tracked_);
    if (fd < 0) return fail("cannot create a file beside \"" + finalPath + "\"");
    fd_ = fd;
    buffer_.reserve(kBufferBytes);
    // The sizes are filled in by commit(); a crash leaves a header that says 0.
    const auto header = canonicalWavHeader(sampleRate, 0);
    buffer_.assign(header.begin(), header.end());
    return true;
}

bool WavWriter::flush() {
    if (buffer_.empty()) return true;
    if (!writeAll(fd_, buffer_.data(), buffer_.size(), 0, false))
        return fail("cannot write \"" + temporaryPath_ + "\"");
    buffer_.clear();
    return true;
}

bool WavWriter::write(const int16_t* samples, size_t count) {
    if (fd_ < 0) return false;
    if (dataBytes_ + 2 * count > kMaxDataBytes) {
        errno = EFBIG;
        return fail("the sound is too long for a WAV file");
    }
    for (size_t i = 0; i < count; ++i) {
        const auto value = static_cast<uint16_t>(samples[i]);
        buffer_.push_back(static_cast<uint8_t>(value));
        buffer_.push_back(static_cast<uint8_t>(value >> 8));
        if (buffer_.size() >= kBufferBytes && !flush()) return false;
    }
    dataBytes_ += 2 * count;
    return true;
}

bool WavWriter::commit() {
    if (fd_ < 0) return false;
    if (!flush()) return false;
    const auto header = canonicalWavHeader(sampleRate_, static_cast<uint32_t>(dataBytes_));
    if (!writeAll(fd_, header.data(), header.size(), 0, true))
        return fail("cannot write \"" + temporaryPath_ + "\"");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail("cannot write \"" + temporaryPath_ + "\"");
    // The finished file is a working file too: it stays tracked until its
    // reader has taken what it needs and removes it. Tracked before the
    // rename, so that no moment finds it on disk and unknown to the handler.
    const int finalSlot = platform::trackTemporaryFile(finalPath_);
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        platform::untrackTemporaryFile(finalSlot);
        return fail("cannot rename \"" + temporaryPath_ + "\" to \"" + finalPath_ + "\"");
    }
    temporaryPath_.clear();
    platform::untrackTemporaryFile(tracked_);
    tracked_ = -1;
    return true;
}

}  // namespace brindle::media
