// The verdict on a written movie from the lags measured at its points.
#include "sync_verdict.h"

#include <gtest/gtest.h>

namespace brindle::align {
namespace {

// Takes the lag in milliseconds and stores seconds. The default clarity and coefficient are high
// enough for the point to count as clear in the cases below.
CheckPoint at(double seconds, double lagMs, double clarity = 5, double coefficient = 0.9) {
    CheckPoint p;
    p.movieSeconds = seconds;
    p.peak.found = true;
    p.peak.lagSeconds = lagMs / 1000;
    p.peak.clarity = clarity;
    p.peak.coefficient = coefficient;
    return p;
}
CheckPoint silent(double seconds) {
    CheckPoint p;
    p.movieSeconds = seconds;
    p.newSoundSilent = true;
    return p;
}
// The peak is still marked found and sits 17 ms off, so only its low clarity and coefficient keep
// it out; if it counted, the worst lag would be 17.
CheckPoint unclear(double seconds) { return at(seconds, 17, 1.1, 0.05); }

TEST(SyncVerdict, Rule) {
    struct Case {
        const char* name;
        std::vector<CheckPoint> points;
        bool inSync;
        std::string why;
        int clear;
        double worstMs;
    };
    // Worst lags are magnitudes, so -24 ms is expected as 24, and the message for the point at 3.5
    // s drops the fraction. Silent points leave the count altogether: one clear point between two
    // silent ones is enough. Unclear points stay in it: 1 clear of 2 or 2 of 4 passes, 1 of 3
    // fails, and the message then names the first unclear point, at 10 s.
    const std::vector<Case> cases = {
        {"every point within a tenth of a millisecond", {at(0, 0.08), at(10, -0.07), at(20, 0.09)}, true, "", 3, 0.09},
        {"one point off by 2 ms", {at(0, 0.08), at(3.5, 2.0), at(20, 0.09)}, false,
         "the recording does not line up with the camera's sound after 3 s", 3, 2.0},
        {"off from the start", {at(0, -24), at(10, -24)}, false,
         "the recording does not line up with the camera's sound from the start", 2, 24},
        {"an unclear peak far off does not count", {at(0, 0.1), unclear(10), at(20, 0.1)}, true, "", 2, 0.1},
        {"too few clear points", {at(0, 0.1), unclear(10), unclear(20)}, false,
         "the recording cannot be found in the camera's sound after 10 s (clear at 1 of 3 points)", 1, 0.1},
        {"half the points clear is enough", {unclear(0), at(10, 0.1)}, true, "", 1, 0.1},
        {"where the recording is silent nothing is asked", {silent(0), at(10, 0.1), silent(20)}, true, "", 1, 0.1},
        {"silent everywhere", {silent(0), silent(10)}, false, "the new sound is silent wherever it was checked", 0, 0},
        {"no points", {}, false, "the new sound is silent wherever it was checked", 0, 0},
        {"the camera hears something else: weak points do not vote",
         {at(0, 0.1), at(10, 0.1, 3, 0.15), at(20, 0.1, 3, 0.15), at(30, 0.1)}, true, "", 2, 0.1},
    };
    for (const Case& c : cases) {
        const Verdict v = judgeSync(c.points);
        EXPECT_EQ(v.inSync, c.inSync) << c.name;
        EXPECT_EQ(v.why, c.why) << c.name;
        EXPECT_EQ(v.clearPoints, c.clear) << c.name;
        // The lag went from milliseconds to seconds and back, so rounding rules out an exact
        // comparison.
        EXPECT_NEAR(v.worstLagSeconds * 1000, c.worstMs, 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace brindle::align
