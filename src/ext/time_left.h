// An estimate of the time a stage of the job still needs, from the pace it
// has kept since it began: (what is left) / (what was done per second).
#pragma once

#include <chrono>
#include <optional>

namespace brindle::ext {

class TimeLeft {
public:
    using Clock = std::chrono::steady_clock;

    // A stage runs for this long before its pace is trusted.
    static constexpr std::chrono::seconds kWarmUp{3};

    // Feeds one reading of a stage (any number that names it), done of
    // total in any unit; returns the seconds left once the pace is known.
    // A new stage starts the measure again.
    std::optional<double> update(int stage, double done, double total, Clock::time_point now);

private:
    int stage_ = -1;
    Clock::time_point start_;
    double doneAtStart_ = 0;
};

}  // namespace brindle::ext
