#include "audio_placement.h"

#include <cmath>

#include "time_arithmetic.h"

namespace brindle::media {

MediaTime shiftForOffset(float offset) {
    // Single precision on purpose: the offset's seconds are defined by this
    // float computation, and one frame must come out as 1152/48000 s.
    const float seconds = std::fabs(offset) * 192.0f / 8000.0f;
    return timeWithSeconds(static_cast<double>(seconds), kShiftTimescale);
}

AudioPlacement placeAudio(const MediaTime& videoDuration, const MediaTime& audioDuration, float offset) {
    AudioPlacement placement;
    if (!std::isfinite(offset)) {
        placement.whyNothing = "the offset is not a number";
        return placement;
    }
    const MediaTime shift = shiftForOffset(offset);
    const MediaTime rest = subtractTimes(audioDuration, shift);
    const int videoVersusRest = compareTimes(videoDuration, rest);
    placement.theSame = videoVersusRest == 0;

    MediaTime length;
    if (offset > 0) {
        length = videoVersusRest <= 0 ? videoDuration : rest;
        placement.sourceRange.start = shift;
        placement.insertTime = MediaTime::zero();
    } else {
        length = subtractTimes(videoDuration, shift);
        // A recording that ends before the movie does is used up to its end;
        // past it there is no sound to take.
        if (compareTimes(audioDuration, length) < 0) length = audioDuration;
        placement.sourceRange.start = MediaTime::zero();
        placement.insertTime = shift;
    }
    if (!length.isValid() || !isPositive(length)) {
        if (!isPositive(videoDuration))
            placement.whyNothing = "the movie has no duration";
        else if (!isPositive(audioDuration))
            placement.whyNothing = "the audio file has no duration";
        else
            placement.whyNothing = offset > 0 ? "the audio file ends before the offset"
                                              : "the audio starts after the end of the movie";
        placement.sourceRange = {};
        placement.insertTime = MediaTime::zero();
        return placement;
    }
    placement.sourceRange.duration = length;
    placement.inserts = true;
    return placement;
}

}  // namespace brindle::media
