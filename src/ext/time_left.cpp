/*
 * Extrapolates a stage's remaining time from its pace since the first reading, which only sets the
 * baseline and yields nothing.
 */
#include "time_left.h"

#include <algorithm>

namespace brindle::ext {

std::optional<double> TimeLeft::update(int stage, double done, double total, Clock::time_point now) {
    if (stage != stage_) {
        stage_ = stage;
        start_ = now;
        doneAtStart_ = done;
        return std::nullopt;
    }
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double progressed = done - doneAtStart_;
    // Requiring progress above zero also keeps the division below defined.
    if (now - start_ < kWarmUp || progressed <= 0) return std::nullopt;
    // With 20 done in 10 s and 60 left: 60 * 10 / 20 = 30 s.
    return std::max(0.0, total - done) * elapsed / progressed;
}

}  // namespace brindle::ext
