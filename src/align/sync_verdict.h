// The rule that decides whether a written movie's new sound lines up with the
// camera's own sound, from the correlation measured at a few points of it.
#pragma once

#include <string>
#include <vector>

#include "cross_correlation.h"

namespace brindle::align {

struct CheckPoint {
    double movieSeconds = 0;  // where the compared window starts
    bool newSoundSilent = false;  // the recording does not cover this point
    CorrelationPeak peak;     // lag of the new sound against the camera's
};

// Measured on music scenes (quiet to 0 dB SNR, a hall, talk at the camera
// only): true placements show lags within 0.1 ms, clarity from 1.45 and a
// coefficient from 0.4 (0.11 where the camera hears talk the recorder does
// not); placements 2 ms off or more show their lag clearly, a second or
// another recording gives no clear peak at most points.
struct SyncRule {
    PeakTest clear{1.4, 0.2};
    double maxLagSeconds = 0.001;  // a clear peak further off than this is out of sync
    double minClearShare = 0.5;    // of the points with new sound, at least this many clear
};

struct Verdict {
    bool inSync = false;
    std::string why;
    double worstLagSeconds = 0;
    int clearPoints = 0;
};

Verdict judgeSync(const std::vector<CheckPoint>& points, const SyncRule& rule = {});

}  // namespace brindle::align
