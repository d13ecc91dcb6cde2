// Whether a selection qualifies for the menu's sync item (a movie and an
// audio-only file), judged quickly enough for a file manager that waits for
// it: files that cannot be media are skipped by name and first bytes before
// any is opened, the likeliest files are probed first, probing stops once the
// answer is known, and after a time budget the answer is given from the files
// probed so far.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "track_kinds.h"

namespace brindle::ext {

// How long the selection test may open files before it answers with what it
// found: the file manager waits for the menu meanwhile.
inline constexpr std::chrono::milliseconds kSelectionTestBudget{100};

// What a file may hold, judged without opening it as media.
enum class LikelyKind { notMedia, movie, audio, unknown };

// Not a regular non-empty file, or neither its extension nor its first
// bytes name a media format: notMedia. Else movie or audio by extension,
// unknown for a media signature under another name.
LikelyKind likelyKind(const std::string& path);

enum class Qualification {
    qualifies,    // a movie and an audio-only file were found
    fallsShort,   // not found among the files probed
    undecided,    // not found, and some file only another probe can judge
};

// A probe's reading of one file: its kinds of track, or nullopt when this
// probe cannot judge the file.
using TrackProbe = std::function<std::optional<TrackKinds>(const std::string&)>;

// Whether the selection holds a movie (video and audio tracks) and an
// audio-only file, found by `probe` within `budget`; the first two files it
// probes are probed even when the budget is spent. Undecided only when every
// file was looked at within the budget.
Qualification qualifySelection(const std::vector<std::string>& selection,
                               std::chrono::steady_clock::duration budget, const TrackProbe& probe);

}  // namespace brindle::ext
