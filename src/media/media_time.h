// A media time: an exact rational (value over timescale) as the composition and
// the clip record keep it. Durations read from files stay in this form so that
// they can be compared and subtracted without rounding.
#pragma once

#include <cstdint>

namespace brindle::media {

struct MediaTime {
    static constexpr uint32_t kValid = 1;

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    // Zero seconds, valid (timescale 1), the duration of a file without media.
    static constexpr MediaTime zero() { return {0, 1, kValid, 0}; }
    static constexpr MediaTime make(int64_t value, int32_t timescale) {
        return {value, timescale, kValid, 0};
    }

    constexpr bool isValid() const { return (flags & kValid) != 0 && timescale > 0; }
    // For log lines and displays only; arithmetic stays rational.
    constexpr double seconds() const {
        return isValid() ? static_cast<double>(value) / timescale : 0.0;
    }

    friend constexpr bool operator==(const MediaTime&, const MediaTime&) = default;
};

}  // namespace brindle::media
