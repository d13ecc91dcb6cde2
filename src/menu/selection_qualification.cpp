/*
 * Sorts a selection into likely movies, likely audio and unknown files from the name, the file
 * status and at most 12 bytes, then hands them one at a time to the caller's probe. likelyKind
 * fills the three queues, and qualifySelection picks the next queue by what is still missing. One
 * deadline, set before the sorting, covers both stages, so slow sorting leaves less time for
 * probing.
 */
#include "selection_qualification.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>

#include "file_paths.h"

namespace brindle::ext {
namespace {

bool listed(const std::string& extension, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return extension == name; });
}

std::string lowerExtension(const std::string& path) {
    const std::string name = platform::lastPathComponent(path);
    const size_t dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension: ".mov" gives "", while "A.B.MOV" gives
    // "mov".
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The signatures of the containers cameras and recorders write.
bool looksLikeMedia(const unsigned char* b, size_t n) {
    // The length test keeps the comparison inside the n bytes read, so a file shorter than a
    // signature does not match it.
    auto at = [&](size_t offset, const char* text) {
        const size_t length = std::strlen(text);
        return n >= offset + length && std::memcmp(b + offset, text, length) == 0;
    };
    if (at(4, "ftyp") || at(4, "moov") || at(4, "mdat") || at(4, "wide") || at(4, "free")) return true;
    if (at(0, "RIFF") || at(0, "RF64") || at(0, "BW64") || at(0, "OggS") || at(0, "fLaC") ||
        at(0, "ID3") || at(0, "FORM") || at(0, "caff") || at(0, "FLV"))
        return true;
    if (n >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) return true;  // Matroska
    if (n >= 4 && b[0] == 0x06 && b[1] == 0x0E && b[2] == 0x2B && b[3] == 0x34) return true;  // MXF
    if (n >= 4 && b[0] == 0x30 && b[1] == 0x26 && b[2] == 0xB2 && b[3] == 0x75) return true;  // ASF
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && (b[3] == 0xBA || b[3] == 0xB3)) return true;
    // The sync pattern is eleven set bits: 0xFF, then the top three of the next byte. For 0xFB,
    // 0xFB & 0xE0 is 0xE0, a match.
    if (n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) return true;  // MPEG audio, ADTS
    return n >= 1 && b[0] == 0x47;                                       // MPEG transport stream
}

}  // namespace

LikelyKind likelyKind(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link is judged by the file it points to.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return LikelyKind::notMedia;
    const std::string extension = lowerExtension(path);
    if (listed(extension, {"mp4", "mov", "m4v", "mts", "m2ts", "mxf", "avi", "mkv", "webm", "3gp",
                           "mpg", "mpeg", "lrv", "insv", "mod", "tod", "dv", "wmv", "flv", "vob"}))
        return LikelyKind::movie;
    if (listed(extension, {"wav", "bwf", "w64", "rf64", "mp3", "m4a", "aac", "flac", "ogg", "oga",
                           "opus", "aif", "aiff", "aifc", "caf", "wma", "mka", "ac3", "amr"}))
        return LikelyKind::audio;
    // Only files whose extension is in neither list get this far, so most camera files are sorted
    // without being opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return LikelyKind::notMedia;
    unsigned char head[12];
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n > 0 && looksLikeMedia(head, static_cast<size_t>(n)) ? LikelyKind::unknown
                                                                  : LikelyKind::notMedia;
}

Qualification qualifySelection(const std::vector<std::string>& selection,
                               std::chrono::steady_clock::duration budget, const TrackProbe& probe) {
    const auto end = std::chrono::steady_clock::now() + budget;
    std::deque<std::string> movies, audio, unknown;
    size_t classified = 0;
    for (const std::string& path : selection) {
        switch (likelyKind(path)) {
            case LikelyKind::movie: movies.push_back(path); break;
            case LikelyKind::audio: audio.push_back(path); break;
            case LikelyKind::unknown: unknown.push_back(path); break;
            case LikelyKind::notMedia: break;
        }
        ++classified;
        // The deadline ends the sorting only once two candidates are queued, the fewest that can
        // give a yes. The count above comes first, so stopping right after the last file still
        // counts as having seen them all.
        if (movies.size() + audio.size() + unknown.size() >= 2 && std::chrono::steady_clock::now() >= end)
            break;
    }
    bool movie = false, audioOnly = false, unjudged = false;
    // The queue most likely to give what is still missing goes first.
    auto next = [&]() -> std::deque<std::string>* {
        // Until one kind is found, the shorter of the two named queues goes first: with five
        // movies and one recording the recording is probed first, and on a tie the movies are.
        // Once a movie is found, audio leads and movies come last, and the other way round.
        std::deque<std::string>* order[3] = {&movies, &audio, &unknown};
        if (movie) order[0] = &audio, order[1] = &unknown, order[2] = &movies;
        else if (audioOnly) order[0] = &movies, order[1] = &unknown, order[2] = &audio;
        else if (audio.size() > 0 && (movies.empty() || movies.size() > audio.size()))
            std::swap(order[0], order[1]);
        for (std::deque<std::string>* queue : order)
            if (!queue->empty()) return queue;
        return nullptr;
    };
    // The first two files are probed whatever the time: a yes needs two, and a
    // busy machine must not turn a plain movie-and-recording selection into a no.
    std::deque<std::string>* queue = nullptr;
    // The order of the tests matters: next() must have set queue before the body uses it. With the
    // budget already spent, probes 0 and 1 still run and the third does not.
    for (int probes = 0; !(movie && audioOnly) && (queue = next()) != nullptr &&
                         (probes < 2 || std::chrono::steady_clock::now() < end);
         ++probes) {
        const std::optional<TrackKinds> kinds = probe(queue->front());
        queue->pop_front();
        // A file the probe cannot judge counts for neither side but is remembered for the final
        // answer.
        unjudged |= !kinds;
        if (!kinds) continue;
        // A file with pictures but no sound satisfies neither line, so a silent clip does not
        // count as the movie.
        movie |= kinds->video && kinds->audio;
        audioOnly |= !kinds->video && kinds->audio;
    }
    if (movie && audioOnly) return Qualification::qualifies;
    // An empty result from next() means every queued file was probed. If time ran out in either
    // stage the answer is fallsShort, even with an unjudged file, so undecided is not returned for
    // a selection that was only partly examined.
    const bool everyFileLookedAt = classified == selection.size() && next() == nullptr;
    return unjudged && everyFileLookedAt ? Qualification::undecided : Qualification::fallsShort;
}

}  // namespace brindle::ext
