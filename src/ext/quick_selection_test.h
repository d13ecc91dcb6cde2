// The menu's selection test made quick enough for a file manager that waits
// for it: files that cannot be media are skipped by name and first bytes
// before any is opened, the likeliest files are probed first, probing stops
// once the answer is known, and after a time budget the answer is given from
// the files probed so far.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brindle::ext {

// What a file may hold, judged without opening it as media.
enum class LikelyKind { notMedia, movie, audio, unknown };

// Not a regular non-empty file, or neither its extension nor its first
// bytes name a media format: notMedia. Else movie or audio by extension,
// unknown for a media signature under another name.
LikelyKind likelyKind(const std::string& path);

struct TrackKinds {
    bool video = false;
    bool audio = false;
};

// Whether the selection holds a movie (video and audio tracks) and an
// audio-only file, found by `probe` within `budget`; the first two files it
// probes are probed even when the budget is spent.
bool holdsMovieAndAudioOnly(const std::vector<std::string>& selection,
                            std::chrono::steady_clock::duration budget,
                            const std::function<TrackKinds(const std::string&)>& probe);

}  // namespace brindle::ext
