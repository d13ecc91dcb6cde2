/*
 * Makes small media files on demand, and reads or patches WAV files byte by byte. fixture puts a
 * hash of the ffmpeg arguments into the file name and leaves the rest to madeFixture, which
 * returns the existing file or has a partial one written and renamed. lavfi, join and fixedPoint
 * help build the argument lists, while readWav and rewriteWavField work without ffmpeg.
 */
#include "media_fixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace brindle::media::testing {
namespace {

// Fixtures are made beside the test program, where later runs find them; a
// run as a user who cannot write there (the permission tests run as "nobody")
// makes its own in the temporary folder.
fs::path fixtureFolder() {
    static const fs::path folder = [] {
        fs::path path = programFolder() / "media_fixtures";
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

}  // namespace

bool runFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-nostdin"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram(BRINDLE_FFMPEG, all);
}

std::vector<std::string> lavfi(const std::string& graph) { return {"-f", "lavfi", "-i", graph}; }

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string fixedPoint(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string madeFixture(const std::string& name, const std::function<bool(const std::string& partial)>& make) {
    const fs::path path = fixtureFolder() / name;
    if (fs::exists(path)) return path.string();
    // Test processes run in parallel: each makes its own copy and renames it
    // into place, so no process ever reads a half-made file.
    const fs::path partial = fixtureFolder() / ("part-" + std::to_string(::getpid()) + "-" + name);
    // The partial file's name ends in the fixture's name, so its extension still tells ffmpeg
    // which container to write. After a failure nothing stands under the final name, and the next
    // call tries again.
    if (!make(partial.string())) {
        fs::remove(partial);
        return {};
    }
    fs::rename(partial, path);
    return path.string();
}

std::string fixture(const std::string& name, const std::vector<std::string>& arguments) {
    std::string recipe;
    // The newline keeps lists apart that would otherwise join to the same text: "a", "b" and "ab"
    // give different recipes.
    for (const std::string& argument : arguments) recipe += argument + '\n';
    char tag[32];
    std::snprintf(tag, sizeof tag, "%016zx-", std::hash<std::string>{}(recipe));
    return madeFixture(tag + name, [&](const std::string& partial) {
        std::vector<std::string> all = arguments;
        // Lets ffmpeg overwrite a partial file left by a killed run with the same process id;
        // under -nostdin it cannot ask.
        all.push_back("-y");
        all.push_back(partial);
        return runFfmpeg(all);
    });
}

std::string scratchFolder(const std::string& name) {
    const fs::path path = programFolder() / "media_scratch" / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path.string();
}

uint32_t WavFile::u32(size_t at) const {
    // Little-endian: the bytes 40 1F 00 00 (hex) give 0x1F40, or 8000. The cast keeps a top byte
    // of 128 or more out of an int's sign bit.
    return header[at] | header[at + 1] << 8 | header[at + 2] << 16 | static_cast<uint32_t>(header[at + 3]) << 24;
}
uint16_t WavFile::u16(size_t at) const { return static_cast<uint16_t>(header[at] | header[at + 1] << 8); }

WavFile readWav(const std::string& path) {
    WavFile wav;
    std::ifstream in(path, std::ios::binary);
    if (!in) return wav;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44) return wav;
    wav.header.assign(bytes.begin(), bytes.begin() + 44);
    // An odd last byte is dropped. The bytes FF FF make 65535, which the cast turns into -1.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        wav.samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    wav.read = true;
    return wav;
}

bool rewriteWavField(const std::string& path, WavField field, uint32_t value) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Reading a file shorter than 4096 bytes sets the fail bit, and the later seek and writes
    // would then do nothing.
    file.clear();
    const auto put = [&](size_t at, int bytes) {
        file.seekp(static_cast<std::streamoff>(at));
        for (int i = 0; i < bytes; ++i) file.put(static_cast<char>((value >> (8 * i)) & 255));
        return static_cast<bool>(file.flush());
    };
    // The format chunk: tag, channels (2 bytes), rate, byte rate, block align (2).
    for (size_t chunk = 12; chunk + 8 <= head.size();) {
        const std::string tag = head.substr(chunk, 4);
        if (tag == "fmt ") {
            switch (field) {
            case WavField::channels: return put(chunk + 10, 2);
            case WavField::sampleRate: return put(chunk + 12, 4);
            case WavField::byteRate: return put(chunk + 16, 4);
            case WavField::blockAlign: return put(chunk + 20, 2);
            // The size lies in another chunk, so the walk goes on to "data".
            case WavField::dataSize: break;
            }
        }
        if (tag == "data") return field == WavField::dataSize && put(chunk + 4, 4);
        uint32_t size = 0;
        std::memcpy(&size, head.data() + chunk + 4, 4);
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        chunk += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace brindle::media::testing
