#include "strength_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brindle::host {

bool onScale(double strength) { return strength >= kLowestStrength && strength <= kHighestStrength; }

int nearestPosition(double strength) {
    const long position = std::lround(strength * 20.0);
    return static_cast<int>(std::clamp<long>(position, kLowestPosition, kHighestPosition));
}

std::string scaleText(double strength) {
    // The shortest text that reads back as the same double, then ".0" where
    // that text is a whole number.
    char buffer[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, strength);
        if (std::strtod(buffer, nullptr) == strength) break;
    }
    std::string text = buffer;
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace brindle::host
