// Small media files for the tests, made with the ffmpeg command line
// (argument vector, no shell) and kept beside the test program, so that each
// file is made once and every test process after that reuses it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "programs.h"

namespace brindle::media::testing {

using brindle::testing::programFolder;
using brindle::testing::runProgram;

// Runs ffmpeg with these arguments; true when it exits with status 0.
bool runFfmpeg(const std::vector<std::string>& arguments);

// The path of the fixture called name (its extension picks the container),
// made on first use by `ffmpeg <arguments> <path>`; empty if ffmpeg failed.
// Changing the arguments makes a new file.
std::string fixture(const std::string& name, const std::vector<std::string>& arguments);

// The path of the fixture called name, made on first use by make(partial),
// which writes the file at partial and returns whether it succeeded; empty if
// it did not. name must change whenever what make writes does.
std::string madeFixture(const std::string& name, const std::function<bool(const std::string& partial)>& make);

// "-f lavfi -i <graph>": a generated picture or sound as an input.
std::vector<std::string> lavfi(const std::string& graph);

// Concatenation of argument lists, for building fixture recipes.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts);

// `value` with `digits` decimals, as ffmpeg's options and fixture names take it.
std::string fixedPoint(double value, int digits);

// A fresh empty folder for one test, removed by the caller (or left in the
// test program's folder on a crash).
std::string scratchFolder(const std::string& name);

// A WAV file as this system writes it: the first 44 bytes and the 16-bit
// samples after them.
struct WavFile {
    bool read = false;
    std::vector<uint8_t> header;
    std::vector<int16_t> samples;
    uint32_t u32(size_t at) const;
    uint16_t u16(size_t at) const;
};
WavFile readWav(const std::string& path);

// A field of a WAV file's header, as recorders write (or miswrite) it.
enum class WavField { channels, sampleRate, byteRate, blockAlign, dataSize };

// Rewrites one field of the WAV file at path in place, whatever its chunks
// before the sound; false when the file has no such field.
bool rewriteWavField(const std::string& path, WavField field, uint32_t value);

}  // namespace brindle::media::testing
