// The line through measured lags, its outliers, and what is done with the slope.
#include "drift_fit.h"

#include <gtest/gtest.h>

namespace brindle::align {
namespace {

std::vector<LagPoint> line(double intercept, double ppm, double from, double to, int count) {
    std::vector<LagPoint> points;
    for (int i = 0; i < count; ++i) {
        const double t = from + (to - from) * i / (count - 1);
        // A few microseconds of measuring noise, alternating.
        points.push_back({t, intercept + ppm * 1e-6 * t + (i % 2 ? 3e-6 : -3e-6)});
    }
    return points;
}

TEST(DriftFit, RecoversTheLineAndDropsWrongMeasurements) {
    std::vector<LagPoint> points = line(2.5, 80, 10, 590, 12);
    points[3].lagSeconds += 0.024;  // a neighbouring beat
    points[8].lagSeconds -= 0.0031;
    const DriftFit fit = fitLags(points);
    ASSERT_TRUE(fit.valid);
    EXPECT_EQ(fit.inliers, 10);
    EXPECT_FALSE(fit.kept[3]);
    EXPECT_FALSE(fit.kept[8]);
    EXPECT_NEAR(fit.slope * 1e6, 80, 0.1);
    EXPECT_NEAR(fit.intercept, 2.5, 1e-5);
    EXPECT_LT(fit.worstResidual, 1e-5);
    EXPECT_EQ(fit.firstSeconds, 10);
    EXPECT_EQ(fit.lastSeconds, 590);
}

TEST(DriftFit, FewPoints) {
    EXPECT_FALSE(fitLags({}).valid);
    const DriftFit one = fitLags({{12, -0.5}});
    ASSERT_TRUE(one.valid);
    EXPECT_EQ(one.slope, 0);
    EXPECT_EQ(one.intercept, -0.5);
    // Two points at one time: a level line through their mean.
    const DriftFit same = fitLags({{12, 0.1}, {12, 0.1002}});
    EXPECT_EQ(same.slope, 0);
    EXPECT_NEAR(same.intercept, 0.1001, 1e-9);
}

TEST(DriftFit, Decision) {
    struct Case {
        const char* name;
        double ppm, from, to, movie;
        bool applied, doubtful;
        double offsetAt;  // movie time whose lag becomes the offset
    };
    const Case cases[] = {
        {"80 ppm over 10 minutes is corrected", 80, 0, 600, 600, true, false, 0},
        {"1 ppm over a minute is not: the middle of the overlap", 1, 0, 60, 60, false, false, 30},
        {"just under 1 ms over the movie", 9.9, 20, 100, 101, false, false, 60},
        {"just over 1 ms over the movie", 10.1, 20, 100, 100, true, false, 0},
        {"500 ppm is no real clock", 500, 0, 60, 60, false, true, 30},
        {"nor is -400 ppm", -400, 10, 50, 60, false, true, 30},
    };
    for (const Case& c : cases) {
        DriftFit fit;
        fit.valid = true;
        fit.intercept = 1.25;
        fit.slope = c.ppm * 1e-6;
        fit.firstSeconds = c.from + 1;
        fit.lastSeconds = c.to - 1;
        const DriftDecision d = decideDrift(fit, c.from, c.to, c.movie);
        EXPECT_EQ(d.applied, c.applied) << c.name;
        EXPECT_EQ(d.doubtful, c.doubtful) << c.name;
        EXPECT_DOUBLE_EQ(d.driftPpm, c.ppm) << c.name;
        EXPECT_NEAR(d.offsetSeconds, fit.lagAt(c.offsetAt), 1e-12) << c.name;
    }

    // Measured between 100 s and 130 s of a 600 s overlap: 80 ppm there may
    // be a few microseconds of noise; it is not carried to the ends.
    DriftFit shortFit;
    shortFit.valid = true;
    shortFit.intercept = 1.25;
    shortFit.slope = 80e-6;
    shortFit.firstSeconds = 100;
    shortFit.lastSeconds = 130;
    const DriftDecision d = decideDrift(shortFit, 0, 600, 600);
    EXPECT_FALSE(d.applied);
    EXPECT_EQ(d.driftPpm, 0);
    EXPECT_NEAR(d.offsetSeconds, shortFit.lagAt(115), 1e-12);
}

}  // namespace
}  // namespace brindle::align
