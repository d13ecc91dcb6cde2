#include "window_plan.h"

#include <algorithm>

namespace brindle::align {

std::vector<double> spreadWindows(double from, double to, double seconds, int count) {
    std::vector<double> starts;
    if (!(to > from) || count <= 0 || !(seconds > 0)) return starts;
    const double room = (to - from) - seconds;
    if (room <= 0 || count == 1) {
        starts.push_back(room <= 0 ? from : from + room / 2);
        return starts;
    }
    // Never two windows closer than half a window: they would measure the same sound.
    const int fitting = std::max(1, std::min(count, static_cast<int>(room / (seconds / 2)) + 1));
    if (fitting == 1) {
        starts.push_back(from + room / 2);
        return starts;
    }
    for (int i = 0; i < fitting; ++i) starts.push_back(from + room * i / (fitting - 1));
    return starts;
}

}  // namespace brindle::align
