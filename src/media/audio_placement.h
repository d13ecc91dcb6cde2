// Where the matched recording goes in the new movie: the range of the audio
// file to use, the time in the movie where it starts, and how fast it plays
// when the two clocks drift apart. Pure functions of the two durations and the
// offset, so that every case can be checked as a value.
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

// Where the recording lies against the movie, exactly: the recording's time
// for movie time t is t + offsetSeconds + driftPpm * 1e-6 * t.
struct RecordingTiming {
    double offsetSeconds = 0;
    double driftPpm = 0;  // 0: the two clocks agree, or the drift is left alone
};

struct AudioPlacement {
    bool inserts = false;        // false: the movie gets no sound at all
    TimeRange sourceRange;       // the part of the audio file, when inserts
    MediaTime insertTime = MediaTime::zero();  // where it starts in the movie
    // Seconds of recording per second of movie: 1 + drift. The range then
    // lasts sourceRange.duration / speed in the movie.
    double speed = 1.0;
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

// The same rule in exact time: the offset in seconds rounded to the nearest
// tick of timescale (the recording's sample rate, so to the sample), and with
// a drift the recording played at 1 + drift so that it stays in place from the
// movie's first frame to its last.
AudioPlacement placeAudio(const MediaTime& videoDuration, const MediaTime& audioDuration,
                          const RecordingTiming& timing, int32_t timescale);

// Where a placed range ends in the movie: insertTime + duration / speed, exact
// when speed is 1.
MediaTime placedEnd(const MediaTime& insertTime, const MediaTime& sourceDuration, double speed);

}  // namespace brindle::media
