/*
 * Turns scattered lag measurements into one line, then into the offset and drift to apply. fitLags
 * draws a first line from medians, uses it only to pick the points to keep, and refits those by
 * least squares. decideDrift reads that fit's slope, intercept and time span but not valid: a fit
 * of no points is all zeros, so an overlap of positive length gives offset 0 and no drift.
 */
#include "drift_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brindle::align {
namespace {

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    // With an even count the other middle value is the largest of the front part, since
    // nth_element leaves nothing above upper there: 4, 1, 3, 2 gives 0.5 * (3 + 2) = 2.5.
    return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + static_cast<long>(middle)));
}

}  // namespace

DriftFit fitLags(const std::vector<LagPoint>& points, double toleranceSeconds) {
    DriftFit fit;
    const size_t n = points.size();
    if (n == 0) return fit;

    std::vector<double> slopes;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const double dt = points[j].movieSeconds - points[i].movieSeconds;
            // Two points at one time have no slope between them; if no pair is left, the median of
            // nothing starts the line flat.
            if (std::fabs(dt) > 1e-9) slopes.push_back((points[j].lagSeconds - points[i].lagSeconds) / dt);
        }
    double slope = median(slopes);
    std::vector<double> intercepts;
    for (const LagPoint& p : points) intercepts.push_back(p.lagSeconds - slope * p.movieSeconds);
    double intercept = median(intercepts);

    std::vector<double> residuals;
    for (const LagPoint& p : points) residuals.push_back(std::fabs(p.lagSeconds - intercept - slope * p.movieSeconds));
    // 1.4826 turns a median absolute residual into a standard deviation for normal noise: a median
    // of 0.1 ms allows 0.59 ms. At 0.02 ms the default tolerance takes over, so tiny errors on
    // near-perfect points reject nothing.
    const double limit = std::max(toleranceSeconds, 4.0 * 1.4826 * median(residuals));
    fit.kept.assign(n, false);
    double st = 0, sl = 0, stt = 0, stl = 0;
    for (size_t i = 0; i < n; ++i) {
        if (residuals[i] > limit) continue;
        fit.kept[i] = true;
        ++fit.inliers;
        st += points[i].movieSeconds;
        sl += points[i].lagSeconds;
        stt += points[i].movieSeconds * points[i].movieSeconds;
        stl += points[i].movieSeconds * points[i].lagSeconds;
    }
    if (fit.inliers == 0) return fit;
    const double k = fit.inliers;
    const double spread = stt - st * st / k;
    // Points all at one time say nothing about the slope.
    if (fit.inliers >= 2 && spread > 1e-9) {
        slope = (stl - st * sl / k) / spread;
        intercept = (sl - slope * st) / k;
    } else {
        slope = 0;
        intercept = sl / k;
    }
    fit.slope = slope;
    fit.intercept = intercept;
    fit.firstSeconds = std::numeric_limits<double>::infinity();
    fit.lastSeconds = -fit.firstSeconds;
    for (size_t i = 0; i < n; ++i) {
        if (!fit.kept[i]) continue;
        fit.worstResidual = std::max(fit.worstResidual, std::fabs(points[i].lagSeconds - fit.lagAt(points[i].movieSeconds)));
        fit.firstSeconds = std::min(fit.firstSeconds, points[i].movieSeconds);
        fit.lastSeconds = std::max(fit.lastSeconds, points[i].movieSeconds);
    }
    fit.valid = true;
    return fit;
}

DriftDecision decideDrift(const DriftFit& fit, double overlapStart, double overlapEnd, double movieSeconds) {
    DriftDecision decision;
    if (fit.lastSeconds - fit.firstSeconds < 0.5 * (overlapEnd - overlapStart)) {
        decision.offsetSeconds = fit.lagAt(0.5 * (fit.firstSeconds + fit.lastSeconds));
        return decision;
    }
    decision.driftPpm = fit.slope * 1e6;
    // 20 ppm shifts the sound 1.2 ms over 60 s and counts; over 40 s it is 0.8 ms and does not.
    const bool matters = std::fabs(fit.slope) * movieSeconds > 1e-3;
    decision.doubtful = std::fabs(decision.driftPpm) > kMostPlausibleDriftPpm;
    decision.applied = matters && !decision.doubtful;
    decision.offsetSeconds = decision.applied ? fit.intercept : fit.lagAt(0.5 * (overlapStart + overlapEnd));
    return decision;
}

}  // namespace brindle::align
