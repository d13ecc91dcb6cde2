/*
 * Judges a movie from its check points in one pass, then tests the tallies in a fixed order: no
 * sound, a clear peak out of place, too few clear peaks. The first test to fail sets the reason,
 * and inSync turns true only after all three pass. Silent points count neither for nor against.
 */
#include "sync_verdict.h"

#include <cmath>

namespace brindle::align {
namespace {

std::string fromWhere(double seconds) {
    if (seconds < 1.0) return "from the start";
    return "after " + std::to_string(static_cast<long>(std::floor(seconds))) + " s";
}

}  // namespace

Verdict judgeSync(const std::vector<CheckPoint>& points, const SyncRule& rule) {
    Verdict verdict;
    int withSound = 0;
    const CheckPoint* firstOff = nullptr;
    const CheckPoint* firstUnclear = nullptr;
    for (const CheckPoint& point : points) {
        if (point.newSoundSilent) continue;
        ++withSound;
        if (!isClear(point.peak, rule.clear)) {
            if (!firstUnclear) firstUnclear = &point;
            continue;
        }
        ++verdict.clearPoints;
        const double lag = std::fabs(point.peak.lagSeconds);
        verdict.worstLagSeconds = std::max(verdict.worstLagSeconds, lag);
        if (lag > rule.maxLagSeconds && !firstOff) firstOff = &point;
    }
    if (withSound == 0) {
        verdict.why = "the new sound is silent wherever it was checked";
        return verdict;
    }
    if (firstOff) {
        verdict.why = "the recording does not line up with the camera's sound " + fromWhere(firstOff->movieSeconds);
        return verdict;
    }
    // Of 5 points with sound, a share of 0.5 needs ceil(2.5) = 3 clear ones; the floor of 1 stops
    // a share of 0 from passing with no clear peak.
    if (verdict.clearPoints < std::max(1.0, std::ceil(rule.minClearShare * withSound))) {
        verdict.why = "the recording cannot be found in the camera's sound " +
                      fromWhere(firstUnclear ? firstUnclear->movieSeconds : 0.0) + " (clear at " +
                      std::to_string(verdict.clearPoints) + " of " + std::to_string(withSound) + " points)";
        return verdict;
    }
    verdict.inSync = true;
    return verdict;
}

}  // namespace brindle::align
