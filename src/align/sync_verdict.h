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

struct SyncRule {
    PeakTest clear;
    double maxLagSeconds = 0.0015;  // a clear peak further off than this is out of sync
    double minClearShare = 0.5;     // of the points with new sound, at least this many clear
};

struct Verdict {
    bool inSync = false;
    std::string why;
    double worstLagSeconds = 0;
    int clearPoints = 0;
};

Verdict judgeSync(const std::vector<CheckPoint>& points, const SyncRule& rule = {});

}  // namespace brindle::align
