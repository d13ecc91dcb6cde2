/*
 * Runs whole clips through the block driver and compares the landmark list it returns, and in
 * places the progress lines it writes, with a result obtained another way: getPeaks_CPP called on
 * each block, the serial driver, a byte-shifted copy of the samples or a stored list. The
 * fingerprint overloads and blockPeaks pass the same decay and limits, so a difference comes from
 * how the clip is split, converted or joined. The driver adds one closing record after the last
 * block, so lists assembled by hand need sentinelFor(N) pushed at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pcm_chunking.h"
#include "peaks.h"
#include "test_signal.h"

using namespace brindle::fingerprint;

namespace {

constexpr float kDecay = 0.989f;

LandmarkList fingerprint(const std::vector<std::int16_t>& pcm, std::ostream& out) {
    // Starts at 99 so that the check for 0 after the call proves the driver writes the count;
    // starting at 0 would prove nothing.
    std::uint64_t count = 99;
    LandmarkList list = proccessWavDataPAR(pcm.data(), pcm.size(), kDecay, 80000, &count, 31.0f, 63.0f, out);
    EXPECT_EQ(count, 0u);
    return list;
}

LandmarkList fingerprint(const std::vector<std::int16_t>& pcm) {
    std::ostringstream ignored;
    return fingerprint(pcm, ignored);
}

// Samples first to first + n − 1 must exist in pcm, since the indexing is unchecked. Passing first
// on as the offset makes the landmark times count from the start of the clip, not of the block.
std::vector<par> blockPeaks(const std::vector<std::int16_t>& pcm, std::size_t first, std::size_t n) {
    // Converted independently of the driver: sample / 32768 is exact in float.
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(pcm[first + i]) / 32768.0f;
    std::ostringstream ignored;
    return getPeaks_CPP(x.data(), static_cast<std::int64_t>(n), kDecay, static_cast<std::int32_t>(first), 31.0f,
                        63.0f, ignored);
}

}  // namespace

TEST(PcmChunking, EveryListEndsWithTheSentinel) {
    struct Case {
        std::uint64_t N;
        std::uint64_t frames;
        bool onlySentinel;
    };
    // The sentinel holds N / 192, rounded down, as both time and hash: 191 gives 0, 8000 gives 41,
    // and 88000 and 88001 both give 458.
    const Case cases[] = {
        {0, 0, true},
        {191, 0, true},
        {8000, 41, true},
        {80000, 416, false},
        {88000, 458, false},
        {88001, 458, false},
    };
    const auto pcm = testsignal::toneBursts(88001, 4);
    for (const Case& c : cases) {
        const std::vector<std::int16_t> clip(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(c.N));
        const LandmarkList list = fingerprint(clip);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back(), (par{c.frames, c.frames})) << c.N;
        EXPECT_EQ(list.size() == 1, c.onlySentinel) << c.N;
    }
}

// Blocks of 80000 samples and a remainder of more than 8000, each fingerprinted
// on its own at its place on the clip, joined in order.
TEST(PcmChunking, JoinsBlockSegmentsInOrder) {
    struct Case {
        std::size_t N;
        std::vector<std::pair<std::size_t, std::size_t>> blocks;  // first sample, length
    };
    const Case cases[] = {
        {80000, {{0, 80000}}},
        {88000, {{0, 80000}}},                  // a remainder of exactly 8000 adds nothing
        {88001, {{0, 80000}, {80000, 8001}}},   // one just longer is a block
        {8001, {{0, 8001}}},
        {250000, {{0, 80000}, {80000, 80000}, {160000, 80000}, {240000, 10000}}},
    };
    const auto pcm = testsignal::toneBursts(250000, 8);
    for (const Case& c : cases) {
        const std::vector<std::int16_t> clip(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(c.N));
        LandmarkList expected;
        for (const auto& [first, length] : c.blocks) {
            const auto segment = blockPeaks(clip, first, length);
            ASSERT_FALSE(segment.empty());
            // The offset in samples becomes a floor in frames: landmarks of the block at 80000 may
            // not lie before frame 416.
            for (const par& p : segment) EXPECT_GE(p.time, first / 192);
            expected.insert(expected.end(), segment.begin(), segment.end());
        }
        expected.push_back(sentinelFor(c.N));
        EXPECT_EQ(fingerprint(clip), expected) << c.N;
    }
}

TEST(PcmChunking, ParallelEqualsSerialLineForLine) {
    // Five full blocks and a remainder of 20000 make six segments. Comparing the text as well
    // means the parallel driver must give out its lines in block order, whichever block finishes
    // first.
    const auto pcm = testsignal::toneBursts(5 * 80000 + 20000, 12);
    std::ostringstream parallelLines, serialLines;
    const LandmarkList parallel = fingerprint(pcm, parallelLines);
    std::uint64_t count = 5;
    const LandmarkList serial =
        proccessWavDataSerial(pcm.data(), pcm.size(), kDecay, 80000, &count, 31.0f, 63.0f, serialLines);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(parallel, serial);
    EXPECT_EQ(parallelLines.str(), serialLines.str());
    EXPECT_GT(parallel.size(), 100u);
}

TEST(PcmChunking, FullScaleSamplesMapToPlusMinusOne) {
    // Clipped bursts reach -32768 and 32767; the driver's conversion must be
    // exactly sample / 32768.
    auto pcm = testsignal::toneBursts(80000, 13);
    // The product is formed in int, where it cannot overflow, and clamped before narrowing: 5000
    // becomes 40000 and then 32767. Without the clamp it would wrap to a negative sample.
    for (auto& s : pcm) s = static_cast<std::int16_t>(std::clamp(static_cast<int>(s) * 8, -32768, 32767));
    ASSERT_NE(std::find(pcm.begin(), pcm.end(), -32768), pcm.end());
    ASSERT_NE(std::find(pcm.begin(), pcm.end(), 32767), pcm.end());
    LandmarkList expected = blockPeaks(pcm, 0, 80000);
    expected.push_back(sentinelFor(80000));
    EXPECT_EQ(fingerprint(pcm), expected);
    EXPECT_EQ(static_cast<float>(std::int16_t{-32768}) * 0.000030517578125f, -1.0f);
    EXPECT_EQ(static_cast<float>(std::int16_t{32767}) * 0.000030517578125f, 0.999969482421875f);
}

TEST(PcmChunking, ReadsSamplesInPlaceAtAnyAlignment) {
    const auto pcm = testsignal::toneBursts(90000, 14);
    // The spare byte lets the samples begin one byte into the buffer, at an odd address. The
    // driver is still given the number of samples, not of bytes.
    std::vector<unsigned char> bytes(pcm.size() * 2 + 1);
    std::memcpy(bytes.data() + 1, pcm.data(), pcm.size() * 2);
    std::uint64_t count = 1;
    std::ostringstream ignored;
    const LandmarkList odd =
        proccessWavDataPAR(bytes.data() + 1, pcm.size(), kDecay, 80000, &count, 31.0f, 63.0f, ignored);
    EXPECT_EQ(odd, fingerprint(pcm));
}

TEST(PcmChunking, SilenceGivesOnlyTheSentinel) {
    const std::vector<std::int16_t> pcm(2 * 80000 + 30000, 0);
    std::ostringstream lines;
    const LandmarkList list = fingerprint(pcm, lines);
    EXPECT_EQ(list, (LandmarkList{sentinelFor(pcm.size())}));
    std::string expected;
    for (int block = 0; block < 2; ++block) {
        for (int shift = 0; shift < 3; ++shift) expected += " START final_sredi:80000\n";
    }
    // Silent blocks write a START line for each of the three shifts and no END line; the last
    // block is the remainder of 30000.
    for (int shift = 0; shift < 3; ++shift) expected += " START final_sredi:30000\n";
    EXPECT_EQ(lines.str(), expected);
}

// The fingerprint of a small fixture is kept in a file: any change of the
// extraction, however slight, shows here. Set BRINDLE_UPDATE_GOLDEN=1 to
// rewrite the file after an intended change.
TEST(PcmChunking, FixtureMatchesItsGoldenList) {
    const auto pcm = testsignal::toneBursts(100000, 2026);
    const LandmarkList list = fingerprint(pcm);
    const std::string path = std::string(BRINDLE_FINGERPRINT_TESTDATA) + "/tone_bursts_100000.landmarks";
    // With the variable set, the list is written and then read back by the same run. The stream
    // closes at the end of this scope, so the file is complete before it is opened below.
    if (std::getenv("BRINDLE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream file(path);
        for (const par& p : list) file << p.time << ' ' << p.hash << '\n';
    }
    std::ifstream file(path);
    ASSERT_TRUE(file) << "missing " << path;
    LandmarkList golden;
    std::uint64_t time = 0, hash = 0;
    while (file >> time >> hash) golden.push_back(par{time, hash});
    // Stops the test on unequal lengths, which keeps golden[i] in range in the loop.
    ASSERT_EQ(list.size(), golden.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(list[i], golden[i]) << "first difference at record " << i << ": " << list[i].time << ' '
                                      << list[i].hash << " vs " << golden[i].time << ' ' << golden[i].hash;
    }
}
