// The media layer's library reads a WAVE file as one sound track once it has
// seen the format and the data chunks; it walks past the data for chunks that
// follow it (unless a plain RIFF file gives its data no length), and a picture
// chunk there ('SMV0') would add a picture track, so those files are left to it.
#include "wave_tracks.h"

#include <cstring>

namespace brindle::ext {
namespace {

constexpr size_t kMostChunks = 4096;

bool is(const unsigned char* bytes, const char* code) { return std::memcmp(bytes, code, 4) == 0; }

}  // namespace

bool startsAsWave(const unsigned char* head, size_t n) {
    if (n < 16 || !is(head + 8, "WAVE")) return false;
    // RF64 and BW64 are read as such only with their size chunk first.
    return is(head, "RIFF") || ((is(head, "RF64") || is(head, "BW64")) && is(head + 12, "ds64"));
}

std::optional<TrackKinds> waveTrackKinds(const FileBytes& file) {
    unsigned char head[16];
    if (!file.read(0, head, sizeof head) || !startsAsWave(head, sizeof head)) return std::nullopt;
    const bool sixtyFour = !is(head, "RIFF");
    uint64_t longDataSize = 0;
    bool format = false, data = false;
    uint64_t offset = 12;
    for (size_t chunks = 0; file.size() - offset >= 8; ++chunks) {
        unsigned char chunk[8];
        if (chunks == kMostChunks || !file.read(offset, chunk, sizeof chunk)) return std::nullopt;
        uint64_t size = littleEndian32(chunk + 4);
        if (is(chunk, "ds64") && chunks == 0) {
            unsigned char sizes[16];  // the whole file's size, then the data's
            if (size < sizeof sizes || !file.read(offset + 8, sizes, sizeof sizes)) return std::nullopt;
            longDataSize = littleEndian64(sizes + 8);
        } else if (is(chunk, "fmt ")) {
            if (size < 16) return std::nullopt;
            format = true;
        } else if (is(chunk, "data")) {
            data = true;
            if (sixtyFour) size = longDataSize;
            else if (size == 0) break;
        } else if (is(chunk, "SMV0") || is(chunk, "XMA2")) {
            return std::nullopt;
        }
        const uint64_t left = file.size() - offset - 8;
        if (size >= left) break;
        offset += 8 + size + (size & 1);
    }
    if (format && data) return TrackKinds{false, true};
    return std::nullopt;
}

}  // namespace brindle::ext
