/*
 * Sums the positions reported for numbered parts, with one lock around every call. addPart comes
 * first: its number is an index into a list that only grows, so it stays valid.
 */
#include "seconds_meter.h"

#include <algorithm>

namespace brindle::ext {

size_t SecondsMeter::addPart(double totalSeconds) {
    std::lock_guard lock(mutex_);
    parts_.push_back({0, std::max(0.0, totalSeconds)});
    return parts_.size() - 1;
}

void SecondsMeter::reached(size_t part, double seconds) {
    std::lock_guard lock(mutex_);
    if (part >= parts_.size()) return;
    Part& p = parts_[part];
    // A part with total 0 stays at 0 here.
    p.done = std::clamp(seconds, 0.0, p.total);
}

void SecondsMeter::finish(size_t part) {
    std::lock_guard lock(mutex_);
    if (part < parts_.size()) parts_[part].done = parts_[part].total;
}

SecondsMeter::Reading SecondsMeter::read() const {
    std::lock_guard lock(mutex_);
    Reading sum;
    for (const Part& p : parts_) {
        sum.done += p.done;
        sum.total += p.total;
    }
    return sum;
}

}  // namespace brindle::ext
