/*
 * Checks that line and linef both hand finished text to the sink.
 */
#include "log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, FormatsLikePrintfAndReachesTheSink) {
    std::vector<std::string> lines;
    brindle::log::setSink([&](const std::string& text) { lines.push_back(text); });
    brindle::log::linef("%s allowed %hhd", "/media/card", static_cast<signed char>(1));
    brindle::log::line("starting");
    // The sink refers to the local vector, so it is removed before that goes away.
    brindle::log::setSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"/media/card allowed 1", "starting"}));
    EXPECT_EQ(brindle::log::format("%.3f|%s", 0.5, ""), "0.500|");
}
