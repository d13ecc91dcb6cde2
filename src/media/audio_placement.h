// Where the matched recording goes in the new movie: the range of the audio
// file to use and the time in the movie where it starts, from the movie's and
// the recording's durations and the offset found by matching. A pure function,
// so that every case can be checked as a value.
#pragma once

#include <string>

#include "media_time.h"

namespace brindle::media {

// A stretch of media time: start and duration.
struct TimeRange {
    MediaTime start = MediaTime::zero();
    MediaTime duration = MediaTime::zero();
    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

// The timescale of the shift: 48 kHz, so that whole audio samples at the
// common recorder rates fall on it.
inline constexpr int32_t kShiftTimescale = 48000;

struct AudioPlacement {
    bool inserts = false;        // false: the movie gets no sound at all
    TimeRange sourceRange;       // the part of the audio file, when inserts
    MediaTime insertTime = MediaTime::zero();  // where it starts in the movie
    bool theSame = false;        // the case the log marks with "the same"
    std::string whyNothing;      // when !inserts: the reason, for the log
};

// |offset| landmark frames as a time: |offset| * 192 / 8000 seconds computed in
// single precision, then made a time with timescale 48000, rounded to nearest.
MediaTime shiftForOffset(float offset);

// offset is (time of a sound in the audio file) - (time of the same sound in
// the movie) in landmark frames. Positive: the recording started earlier, so
// its first shift seconds are skipped and it plays from the movie's start.
// Zero or negative: it started later and plays from shift seconds into the
// movie. Either way the sound stops at the movie's end or the recording's end,
// whichever comes first.
AudioPlacement placeAudio(const MediaTime& videoDuration, const MediaTime& audioDuration, float offset);

}  // namespace brindle::media
