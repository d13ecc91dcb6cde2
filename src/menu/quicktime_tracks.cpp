// The media layer's library names a track's kind after the handler in its
// media box ('vide', 'soun'); a track with another handler becomes a picture or
// sound track only when its sample description names a picture or sound codec,
// which is left to that library unless the description is one of the data
// kinds cameras add (time code, sensor data, metadata, captions). Chapter
// pictures count as cover art there, so a chapter reference leaves a doubt.
#include "quicktime_tracks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace brindle::ext {
namespace {

// Far more boxes than one level of any camera's file holds; a file with more
// is left to the media layer rather than walked while the menu waits.
constexpr size_t kMostBoxes = 4096;

struct Box {
    std::string type;    // four characters
    uint64_t begin = 0;  // first byte after the header
    uint64_t end = 0;    // one past the last byte, as the header says
    bool cut = false;    // the header claims more bytes than its range holds
};

// The box whose header starts at offset; nullopt when no header fits there or
// its size is impossible.
std::optional<Box> boxAt(const FileBytes& file, uint64_t offset, uint64_t end) {
    unsigned char header[16];
    if (end - offset < 8 || !file.read(offset, header, 8)) return std::nullopt;
    uint64_t size = bigEndian32(header), headerSize = 8;
    if (size == 1) {
        if (end - offset < 16 || !file.read(offset + 8, header + 8, 8)) return std::nullopt;
        size = bigEndian64(header + 8);
        headerSize = 16;
    } else if (size == 0) {
        size = end - offset;  // up to the end of what holds it
    }
    if (size < headerSize) return std::nullopt;
    Box box{std::string(reinterpret_cast<const char*>(header) + 4, 4), offset + headerSize, 0, false};
    box.cut = size > end - offset;
    box.end = box.cut ? end : offset + size;
    return box;
}

// The boxes directly inside [begin, end), or nullopt when one is broken or cut.
// Fewer than 8 bytes left over at the end are padding.
std::optional<std::vector<Box>> boxesIn(const FileBytes& file, uint64_t begin, uint64_t end) {
    std::vector<Box> boxes;
    for (uint64_t offset = begin; end - offset >= 8; offset = boxes.back().end) {
        const std::optional<Box> box = boxAt(file, offset, end);
        if (!box || box->cut || boxes.size() == kMostBoxes) return std::nullopt;
        boxes.push_back(*box);
    }
    return boxes;
}

const Box* find(const std::vector<Box>& boxes, const char* type) {
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
    return it == boxes.end() ? nullptr : &*it;
}

// Four characters at the start of a box's contents after skip bytes, or "" when
// the box is too short.
std::string codeIn(const FileBytes& file, const Box& box, uint64_t skip) {
    char code[4];
    if (box.end - box.begin < skip + 4 || !file.read(box.begin + skip, code, 4)) return "";
    return std::string(code, 4);
}

bool isDataDescription(const std::string& format) {
    static const char* const kinds[] = {"tmcd", "gpmd", "mebx", "tx3g", "text",
                                        "c608", "c708", "wvtt", "stpp", "rtp "};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return format == k; });
}

enum class Kind { video, audio, other };

// The format of the first sample description (minf/stbl/stsd), "" when there
// is none, nullopt when the boxes on the way are broken.
std::optional<std::string> firstSampleFormat(const FileBytes& file, const std::vector<Box>& media) {
    // A copy at each level: the list the box was found in ends with its turn.
    std::optional<Box> box;
    if (const Box* minf = find(media, "minf")) box = *minf;
    for (const char* inner : {"stbl", "stsd"}) {
        if (!box) return std::string();
        const std::optional<std::vector<Box>> children = boxesIn(file, box->begin, box->end);
        if (!children) return std::nullopt;
        const Box* found = find(*children, inner);
        box = found ? std::optional<Box>(*found) : std::nullopt;
    }
    if (!box) return std::string();
    unsigned char count[4];
    if (box->end - box->begin < 8 || !file.read(box->begin + 4, count, 4)) return std::nullopt;
    if (bigEndian32(count) == 0) return std::string();
    // version and flags, the entry count, then the first entry's size and format
    const std::string format = codeIn(file, *box, 12);
    if (format.empty()) return std::nullopt;
    return format;
}

std::optional<Kind> trackKind(const FileBytes& file, const Box& track) {
    const std::optional<std::vector<Box>> parts = boxesIn(file, track.begin, track.end);
    if (!parts) return std::nullopt;
    if (const Box* references = find(*parts, "tref")) {
        const std::optional<std::vector<Box>> kinds = boxesIn(file, references->begin, references->end);
        if (!kinds || find(*kinds, "chap") != nullptr) return std::nullopt;
    }
    std::vector<Box> media;
    if (const Box* mdia = find(*parts, "mdia")) {
        const std::optional<std::vector<Box>> children = boxesIn(file, mdia->begin, mdia->end);
        if (!children) return std::nullopt;
        media = *children;
    }
    std::string handler;
    for (const Box& box : media) {
        if (box.type != "hdlr") continue;
        // version and flags, then the component type, then the handler
        handler = codeIn(file, box, 8);
        if (handler.empty()) return std::nullopt;
    }
    if (handler == "vide") return Kind::video;
    if (handler == "soun") return Kind::audio;
    const std::optional<std::string> format = firstSampleFormat(file, media);
    if (!format) return std::nullopt;
    if (format->empty() || isDataDescription(*format)) return Kind::other;
    return std::nullopt;
}

std::optional<TrackKinds> movieTrackKinds(const FileBytes& file, const Box& movie) {
    const std::optional<std::vector<Box>> parts = boxesIn(file, movie.begin, movie.end);
    if (!parts || find(*parts, "cmov") != nullptr) return std::nullopt;
    TrackKinds kinds;
    for (const Box& part : *parts) {
        if (part.type != "trak") continue;
        const std::optional<Kind> kind = trackKind(file, part);
        if (!kind) return std::nullopt;
        kinds.video |= *kind == Kind::video;
        kinds.audio |= *kind == Kind::audio;
    }
    return kinds;
}

}  // namespace

bool startsAsQuickTime(const unsigned char* head, size_t n) {
    return n >= 8 && (std::memcmp(head + 4, "ftyp", 4) == 0 || std::memcmp(head + 4, "moov", 4) == 0);
}

std::optional<TrackKinds> quickTimeTrackKinds(const FileBytes& file) {
    size_t boxes = 0;
    for (uint64_t offset = 0; file.size() - offset >= 8; ++boxes) {
        const std::optional<Box> box = boxAt(file, offset, file.size());
        if (!box || boxes == kMostBoxes) return std::nullopt;
        if (box->type == "moov") {
            if (box->cut) return std::nullopt;
            return movieTrackKinds(file, *box);
        }
        // A file cut short (a recording that never finished) ends here.
        if (box->cut) break;
        offset = box->end;
    }
    // Without a movie header the media layer finds no track either.
    return TrackKinds{};
}

}  // namespace brindle::ext
