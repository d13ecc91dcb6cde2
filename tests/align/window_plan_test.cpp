// Windows spread over a stretch of the movie.
#include "window_plan.h"

#include <gtest/gtest.h>

namespace brindle::align {
namespace {

TEST(WindowPlan, SpreadsFromStartToEnd) {
    struct Case {
        const char* name;
        double from, to, seconds;
        int count;
        std::vector<double> starts;
    };
    // In the first case the last start is 50 - 4 = 46, so five starts lie (46 - 10) / 4 = 9 s
    // apart. In the crowded one the starts end up 1 s apart, half a window, which leaves four of
    // nine.
    const Case cases[] = {
        {"evenly, first at the start, last ending at the end", 10, 50, 4, 5, {10, 19, 28, 37, 46}},
        {"a stretch shorter than a window: one window at its start", 3, 5, 4, 5, {3}},
        {"crowded windows are thinned", 0, 5, 2, 9, {0, 1, 2, 3}},
        {"one window goes to the middle", 0, 10, 2, 1, {4}},
        {"nothing to measure", 5, 5, 1, 3, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> starts = spreadWindows(c.from, c.to, c.seconds, c.count);
        // Stops here on a wrong count, since the loop indexes both lists.
        ASSERT_EQ(starts.size(), c.starts.size()) << c.name;
        for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.starts[i], 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace brindle::align
