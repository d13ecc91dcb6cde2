/*
 * Adds, subtracts, compares and converts times held as a whole value over a timescale. Products
 * are formed in 128-bit integers, where a 64-bit value times a 32- or 64-bit factor cannot
 * overflow, and are narrowed to 64 bits only at the end. Sums and differences share combine, which
 * hands its result to fromWide.
 */
#include "time_arithmetic.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace brindle::media {
namespace {

using Wide = __int128;

// n / d rounded to nearest, halves away from zero; d > 0.
Wide divideRounded(Wide n, Wide d) {
    const Wide half = d / 2;
    // Integer division truncates toward zero, so a negative n is negated, rounded and negated
    // back: -5 / 2 gives -((5 + 1) / 2) = -3, mirroring 5 / 2 = 3.
    return n >= 0 ? (n + half) / d : -((-n + half) / d);
}

MediaTime fromWide(Wide value, int32_t timescale) {
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
        return {};
    return MediaTime::make(static_cast<int64_t>(value), timescale);
}

MediaTime combine(const MediaTime& a, const MediaTime& b, int sign) {
    if (!a.isValid() || !b.isValid()) return {};
    if (a.timescale == b.timescale) return fromWide(Wide(a.value) + sign * Wide(b.value), a.timescale);
    const int64_t common = std::lcm<int64_t, int64_t>(a.timescale, b.timescale);
    const int64_t scale = common <= kMaxTimescale ? common : kMaxTimescale;
    // While scale is the common multiple both divisions are exact: 1/3 + 1/4 becomes 4/12 + 3/12 =
    // 7/12. Under the capped scale each operand is rounded separately, before the sum.
    const Wide av = divideRounded(Wide(a.value) * scale, a.timescale);
    const Wide bv = divideRounded(Wide(b.value) * scale, b.timescale);
    return fromWide(av + sign * bv, static_cast<int32_t>(scale));
}

}  // namespace

int compareTimes(const MediaTime& a, const MediaTime& b) {
    const MediaTime x = a.isValid() ? a : MediaTime::zero();
    const MediaTime y = b.isValid() ? b : MediaTime::zero();
    // Cross-multiplying compares the two fractions without dividing, so nothing is rounded.
    const Wide left = Wide(x.value) * y.timescale;
    const Wide right = Wide(y.value) * x.timescale;
    return (left > right) - (left < right);
}

MediaTime addTimes(const MediaTime& a, const MediaTime& b) { return combine(a, b, 1); }

MediaTime subtractTimes(const MediaTime& a, const MediaTime& b) { return combine(a, b, -1); }

MediaTime timeWithSeconds(double seconds, int32_t timescale) {
    if (timescale <= 0 || !std::isfinite(seconds)) return {};
    const double value = std::round(seconds * timescale);
    // The bound lies just under 2^63 (about 9.223e18), so the cast below stays in range.
    if (std::fabs(value) >= 9.2e18) return {};
    return MediaTime::make(static_cast<int64_t>(value), timescale);
}

int64_t rescaleTime(const MediaTime& t, int64_t num, int64_t den) {
    if (!t.isValid() || num <= 0 || den <= 0) return 0;
    // One frame of 1/24 s at num/den = 1/48000 gives 1 * 48000 / (24 * 1) = 2000 samples. A result
    // beyond 64 bits is clamped to the nearest limit.
    const Wide result = divideRounded(Wide(t.value) * den, Wide(t.timescale) * num);
    if (result > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (result < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(result);
}

}  // namespace brindle::media
