// The two clocks of a match: offsets measured at several points of the movie
// fitted by a straight line (offset against movie time) that shrugs off the
// odd wrong measurement, and what to do with the slope it finds.
#pragma once

#include <vector>

namespace brindle::align {

struct LagPoint {
    double movieSeconds = 0;  // the middle of the measured window on the movie's timeline
    double lagSeconds = 0;    // recording time - movie time there
};

struct DriftFit {
    bool valid = false;
    double intercept = 0;  // lag at movie time 0
    double slope = 0;      // lag change per second of movie time (ppm * 1e-6)
    int inliers = 0;
    double firstSeconds = 0, lastSeconds = 0;  // the movie times the inliers span
    double worstResidual = 0;                  // seconds, over the inliers
    std::vector<bool> kept;    // per point: used by the fit
    double lagAt(double movieSeconds) const { return intercept + slope * movieSeconds; }
};

// A line through the points: Theil-Sen for a start, then least squares on the
// points within a few times the typical residual of it (at least
// `toleranceSeconds`). One point gives a flat line; none an invalid fit.
DriftFit fitLags(const std::vector<LagPoint>& points, double toleranceSeconds = 2e-4);

struct DriftDecision {
    double offsetSeconds = 0;  // lag at movie time 0 when applied, else the best constant
    double driftPpm = 0;
    bool applied = false;
    bool doubtful = false;
};

// Clocks of real devices differ by up to ~150 ppm; beyond this a slope is
// taken for a measuring fault.
inline constexpr double kMostPlausibleDriftPpm = 300.0;

// Applies the slope when it moves the sound by more than 1 ms over the movie
// (and is plausible); otherwise the constant that keeps the error smallest
// over the overlap [overlapStart, overlapEnd]: the line's value at its middle.
// A slope measured over less than half the overlap is not extrapolated: no
// drift, and the lag where it was measured.
DriftDecision decideDrift(const DriftFit& fit, double overlapStart, double overlapEnd, double movieSeconds);

}  // namespace brindle::align
