// Exact arithmetic on media times: the comparisons, sums and differences the
// composition's placement rule needs, and the conversions of a time to whole
// samples or to a stream's time base. Nothing here goes through a double except
// timeWithSeconds, whose job is to turn seconds into a time.
#pragma once

#include <cstdint>

#include "media_time.h"

namespace brindle::media {

// The largest timescale a sum or difference takes; past it the result is rounded.
inline constexpr int32_t kMaxTimescale = 1000000000;

// -1, 0 or 1, exactly. Invalid times compare as zero.
int compareTimes(const MediaTime& a, const MediaTime& b);

// a + b and a - b, exact in the least common multiple of the two timescales
// (rounded to nearest only when that multiple exceeds kMaxTimescale). The
// result is invalid when either operand is, or when its value overflows.
MediaTime addTimes(const MediaTime& a, const MediaTime& b);
MediaTime subtractTimes(const MediaTime& a, const MediaTime& b);

// seconds as a time with the given timescale, rounded to nearest; invalid for
// a non-finite or out-of-range number of seconds.
MediaTime timeWithSeconds(double seconds, int32_t timescale);

// t in units of num/den seconds (e.g. 1/48000 for samples at 48 kHz), rounded
// to nearest with halves away from zero. Invalid times give 0.
int64_t rescaleTime(const MediaTime& t, int64_t num, int64_t den);

inline bool isPositive(const MediaTime& t) { return compareTimes(t, MediaTime::zero()) > 0; }

}  // namespace brindle::media
