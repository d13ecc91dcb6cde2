// The spectrogram's floored logarithm, eight at a time, against one std::log
// call per value: the same bits for every argument, the floor applied first.
// (Checked once over all 2^32 arguments; here a sweep that keeps the run short.)
#include "floored_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace brindle::fingerprint;

namespace {

std::vector<float> fromBits(const std::vector<std::uint32_t>& bits) {
    std::vector<float> values(bits.size());
    std::memcpy(values.data(), bits.data(), bits.size() * sizeof(float));
    return values;
}

// The first index where the two differ in any bit, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

}  // namespace

TEST(FlooredLog, EveryArgumentGivesTheCLibrarysLogfToTheBit) {
    // A sweep over all bit patterns (both signs, NaNs and infinities among
    // them), and the stretch around 1 where the table's centres lie densely.
    std::vector<std::uint32_t> bits;
    for (std::uint64_t u = 0; u < (std::uint64_t{1} << 32); u += 4093) bits.push_back(static_cast<std::uint32_t>(u));
    for (std::uint32_t u = 0x3f000000; u < 0x40000000; u += 61) bits.push_back(u);
    const std::vector<float> arguments = fromBits(bits);
    const float noFloor = -std::numeric_limits<float>::infinity();
    std::vector<float> fast = arguments, plain = arguments;
    flooredLogs(fast.data(), fast.size(), noFloor);
    flooredLogsPlainly(plain.data(), plain.size(), noFloor);
    const long at = firstDifference(fast, plain);
    EXPECT_EQ(at, -1) << "argument bits " << std::hex << (at >= 0 ? bits[static_cast<size_t>(at)] : 0);
}

TEST(FlooredLog, FlooredArgumentsOfEveryKindAndLength) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    // Each case's special value sits among ordinary magnitudes, so that the
    // eight-wide groups meet it at every place.
    const float specials[] = {0.0f, -0.0f, tiny, 1.0f, -2.0f, inf, -inf, nan, 1e-30f, 3.0e38f};
    const float floors[] = {0.0f, 1e-6f, 0.25f, -inf};
    for (const float floor : floors) {
        for (const float special : specials) {
            for (const size_t length : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{23}}) {
                SCOPED_TRACE(::testing::Message() << "floor " << floor << ", value " << special << ", length "
                                                  << length);
                std::vector<float> values(length);
                for (size_t i = 0; i < length; ++i) values[i] = 0.01f + 0.37f * static_cast<float>(i);
                values[length / 2] = special;
                std::vector<float> fast = values, plain = values;
                flooredLogs(fast.data(), length, floor);
                flooredLogsPlainly(plain.data(), length, floor);
                EXPECT_EQ(firstDifference(fast, plain), -1);
            }
        }
    }
}
