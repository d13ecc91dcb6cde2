#include "audio_placement.h"

#include <algorithm>
#include <cmath>

#include "analysis_units.h"
#include "time_arithmetic.h"

namespace brindle::media {
namespace {

MediaTime negated(const MediaTime& t) { return subtractTimes(MediaTime::zero(), t); }

const MediaTime& earlier(const MediaTime& a, const MediaTime& b) { return compareTimes(a, b) <= 0 ? a : b; }

// The rule for a signed offset (recording time minus movie time). Without
// drift every time stays an exact rational; with it the ends are computed in
// seconds and rounded to the timescale, far finer than any drift can matter.
AudioPlacement place(const MediaTime& videoDuration, const MediaTime& audioDuration, const MediaTime& offset,
                     double speed, int32_t timescale) {
    AudioPlacement placement;
    placement.speed = speed;
    const bool earlierRecording = isPositive(offset);
    const MediaTime shift = earlierRecording ? offset : negated(offset);
    const MediaTime rest = subtractTimes(audioDuration, shift);
    placement.theSame = compareTimes(videoDuration, rest) == 0;

    MediaTime length;
    if (speed == 1.0) {
        if (earlierRecording) {
            length = earlier(videoDuration, rest);
            placement.sourceRange.start = shift;
        } else {
            // A recording that ends before the movie does is used up to its
            // end; past it there is no sound to take.
            length = earlier(subtractTimes(videoDuration, shift), audioDuration);
            placement.insertTime = shift;
        }
    } else {
        const double off = offset.seconds();
        const double from = earlierRecording ? 0.0 : -off / speed;  // movie time of the first sound
        const double to = std::min(videoDuration.seconds(), (audioDuration.seconds() - off) / speed);
        placement.insertTime = timeWithSeconds(from, timescale);
        placement.sourceRange.start = timeWithSeconds(earlierRecording ? off : 0.0, timescale);
        length = timeWithSeconds((to - from) * speed, timescale);
    }
    if (!length.isValid() || !isPositive(length)) {
        if (!isPositive(videoDuration))
            placement.whyNothing = "the movie has no duration";
        else if (!isPositive(audioDuration))
            placement.whyNothing = "the audio file has no duration";
        else
            placement.whyNothing = earlierRecording ? "the audio file ends before the offset"
                                                    : "the audio starts after the end of the movie";
        placement.sourceRange = {};
        placement.insertTime = MediaTime::zero();
        return placement;
    }
    placement.sourceRange.duration = length;
    placement.inserts = true;
    return placement;
}

AudioPlacement nothing(const char* why) {
    AudioPlacement placement;
    placement.whyNothing = why;
    return placement;
}

}  // namespace

MediaTime shiftForOffset(float offset) {
    // Single precision on purpose: the offset's seconds are defined by this
    // float computation, and one frame must come out as 1152/48000 s.
    const float seconds = units::framesToSeconds(std::fabs(offset));
    return timeWithSeconds(static_cast<double>(seconds), kShiftTimescale);
}

AudioPlacement placeAudio(const MediaTime& videoDuration, const MediaTime& audioDuration, float offset) {
    if (!std::isfinite(offset)) return nothing("the offset is not a number");
    const MediaTime shift = shiftForOffset(offset);
    return place(videoDuration, audioDuration, offset > 0 ? shift : negated(shift), 1.0, kShiftTimescale);
}

AudioPlacement placeAudio(const MediaTime& videoDuration, const MediaTime& audioDuration,
                          const RecordingTiming& timing, int32_t timescale) {
    if (!std::isfinite(timing.offsetSeconds) || !std::isfinite(timing.driftPpm))
        return nothing("the offset is not a number");
    const double speed = 1.0 + timing.driftPpm * 1e-6;
    if (speed <= 0) return nothing("the drift is impossible");
    if (timescale <= 0) timescale = kShiftTimescale;
    return place(videoDuration, audioDuration, timeWithSeconds(timing.offsetSeconds, timescale), speed, timescale);
}

MediaTime placedEnd(const MediaTime& insertTime, const MediaTime& sourceDuration, double speed) {
    if (speed == 1.0) return addTimes(insertTime, sourceDuration);
    const int32_t timescale = std::max(insertTime.timescale, sourceDuration.timescale);
    return timeWithSeconds(insertTime.seconds() + sourceDuration.seconds() / speed, timescale);
}

}  // namespace brindle::media
