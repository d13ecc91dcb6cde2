#include "wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "file_io.h"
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

bool WavWriter::fail(const std::string& what) {
    code_ = -errno;
    error_ = what + ": " + std::strerror(errno);
    return false;
}

bool WavWriter::create(const std::string& finalPath, int sampleRate) {
    finalPath_ = finalPath;
    sampleRate_ = sampleRate;
    if (!file_.createBeside(finalPath)) return fail("cannot create a file beside \"" + finalPath + "\"");
    buffer_.reserve(kBufferBytes);
    // The sizes are filled in by commit(); a crash leaves a header that says 0.
    const auto header = canonicalWavHeader(sampleRate, 0);
    buffer_.assign(header.begin(), header.end());
    return true;
}

bool WavWriter::flush() {
    if (buffer_.empty()) return true;
    if (!platform::writeAll(file_.fd(), buffer_.data(), buffer_.size()))
        return fail("cannot write \"" + file_.path() + "\"");
    buffer_.clear();
    return true;
}

bool WavWriter::write(const int16_t* samples, size_t count) {
    if (file_.fd() < 0) return false;
    if (dataBytes_ + 2 * count > kMaxDataBytes) {
        errno = EFBIG;
        return fail("the sound is too long for a WAV file");
    }
    // A stretch at a time, as much as the buffer holds, in a loop the
    // compiler vectorises.
    for (size_t done = 0; done < count;) {
        if (buffer_.size() + 2 > kBufferBytes && !flush()) return false;
        const size_t take = std::min(count - done, (kBufferBytes - buffer_.size()) / 2);
        const size_t at = buffer_.size();
        buffer_.resize(at + 2 * take);
        uint8_t* out = buffer_.data() + at;
        for (size_t i = 0; i < take; ++i) {
            const auto value = static_cast<uint16_t>(samples[done + i]);
            out[2 * i] = static_cast<uint8_t>(value);
            out[2 * i + 1] = static_cast<uint8_t>(value >> 8);
        }
        done += take;
        if (buffer_.size() >= kBufferBytes && !flush()) return false;
    }
    dataBytes_ += 2 * count;
    return true;
}

bool WavWriter::commit() {
    if (file_.fd() < 0) return false;
    if (!flush()) return false;
    const auto header = canonicalWavHeader(sampleRate_, static_cast<uint32_t>(dataBytes_));
    const std::string temporaryPath = file_.path();
    if (!platform::writeAllAt(file_.fd(), header.data(), header.size(), 0))
        return fail("cannot write \"" + temporaryPath + "\"");
    if (!file_.close()) return fail("cannot write \"" + temporaryPath + "\"");
    // The finished file is a working file too: it stays tracked until its
    // reader has taken what it needs and removes it. Tracked before the
    // rename, so that no moment finds it on disk and unknown to the handler.
    const int finalSlot = platform::trackTemporaryFile(finalPath_);
    if (!file_.renameTo(finalPath_, true)) {
        platform::untrackTemporaryFile(finalSlot);
        return fail("cannot rename \"" + temporaryPath + "\" to \"" + finalPath_ + "\"");
    }
    return true;
}

}  // namespace brindle::media
