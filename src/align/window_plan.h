// Where to measure: windows of one length spread evenly over a stretch of the
// movie, so that measurements see its start, its middle and its end.
#pragma once

#include <vector>

namespace brindle::align {

// Start times of up to `count` windows of `seconds` inside [from, to], evenly
// spaced with the first at `from` and the last ending at `to`; one window
// (shortened to the stretch) when the stretch is shorter than a window.
std::vector<double> spreadWindows(double from, double to, double seconds, int count);

}  // namespace brindle::align
