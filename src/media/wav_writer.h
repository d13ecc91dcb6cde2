// Writer of the extracted sound: mono 16-bit PCM behind a
// canonical 44-byte RIFF/WAVE header, written under a temporary name beside the
// final one and renamed into place only when complete, so a reader never sees
// a half-written WAV file under the final name. Both names are tracked
// (temporary_files.h): an interruption removes them, and the reader of the
// finished file removes it when done.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis_units.h"
#include "safe_write.h"

namespace brindle::media {

// The 44-byte header of a mono 16-bit PCM file with dataBytes bytes of samples.
std::array<uint8_t, units::wavHeaderBytes> canonicalWavHeader(int sampleRate, uint32_t dataBytes);

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~WavWriter() = default;

    // Creates a new temporary file in finalPath's folder; false with error()
    // set when that fails.
    bool create(const std::string& finalPath, int sampleRate);
    // Appends samples (little-endian in the file); false on a write error.
    bool write(const int16_t* samples, size_t count);
    // Completes the header and renames the file to the final path.
    bool commit();

    const std::string& error() const { return error_; }
    int code() const { return code_; }  // negative errno, FFmpeg style
    uint64_t samplesWritten() const { return dataBytes_ / 2; }

private:
    bool fail(const std::string& what);
    bool flush();

    platform::PendingFile file_;
    int sampleRate_ = 0;
    std::string finalPath_;
    std::vector<uint8_t> buffer_;
    uint64_t dataBytes_ = 0;
    std::string error_;
    int code_ = 0;
};

}  // namespace brindle::media
