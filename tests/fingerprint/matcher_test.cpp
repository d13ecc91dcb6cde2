// The landmark matcher on hand-planted landmark lists: pairing, snapping,
// candidate choice, the log lines, the offset's sign and the chance-match floor.
#include "matcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace brindle::fingerprint;

namespace {

struct Outcome {
    float offset = -1.0f;
    float strength = -1.0f;
    float variance = -1.0f;
    std::string log;
    std::vector<rezultPair> pairs;
};

constexpr float untouched = 12345.0f;

Outcome match(float syncStrength, const std::vector<par>& a, const std::vector<par>& b, std::uint64_t lengthA,
              std::uint64_t lengthB) {
    Outcome o;
    o.variance = untouched;
    std::ostringstream log;
    o.pairs = proveri_new(syncStrength, a, b, lengthA, lengthB, &o.offset, &o.strength, &o.variance, log);
    o.log = log.str();
    return o;
}

// A pair to plant: its time in the bigger clip and its offset (time in the
// smaller clip minus time in the bigger one).
struct Planted {
    std::int64_t bigTime;
    std::int32_t offset;
};

// Lists in which each planted pair is one landmark in each clip under a hash of
// its own; B is the bigger clip unless A is longer. Both end with their sentinel.
struct Clips {
    std::vector<par> a, b;
    std::uint64_t lengthA, lengthB;
};

Clips plant(const std::vector<Planted>& planted, std::uint64_t lengthA, std::uint64_t lengthB) {
    Clips clips{{}, {}, lengthA, lengthB};
    const bool aIsBigger = lengthA > lengthB;
    std::vector<par>& bigger = aIsBigger ? clips.a : clips.b;
    std::vector<par>& smaller = aIsBigger ? clips.b : clips.a;
    std::uint64_t hash = 1'000'000'000;
    for (const Planted& p : planted) {
        bigger.push_back(par{static_cast<std::uint64_t>(p.bigTime), hash});
        smaller.push_back(par{static_cast<std::uint64_t>(p.bigTime + p.offset), hash});
        ++hash;
    }
    clips.a.push_back(par{lengthA, lengthA});
    clips.b.push_back(par{lengthB, lengthB});
    return clips;
}

Outcome match(float syncStrength, const Clips& clips) {
    return match(syncStrength, clips.a, clips.b, clips.lengthA, clips.lengthB);
}

// `count` pairs agreeing on `offset` at consecutive bigger-clip times from `from`.
void agreeing(std::vector<Planted>& planted, std::int64_t from, int count, std::int32_t offset) {
    for (int i = 0; i < count; ++i) planted.push_back({from + i, offset});
}

// `count` pairs at consecutive times from `from`, each with an offset of its
// own, all far (in magnitude) from any candidate the tests plant.
void scattered(std::vector<Planted>& planted, std::int64_t from, int count, std::int32_t firstOffset) {
    for (int i = 0; i < count; ++i) planted.push_back({from + i, firstOffset - 3 * i});
}

std::vector<std::string> linesStartingWith(const std::string& log, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(Matcher, PairsEqualHashesInOrderOnce) {
    const std::uint64_t h = 5, k = 9;
    struct Case {
        const char* name;
        std::vector<par> a, b;  // B is the bigger clip throughout
        std::vector<rezultPair> expected;
    };
    const std::vector<Case> cases = {
        {"X = [h h k], Y = [h k k]: X1 has no partner",
         {{1, h}, {2, k}, {3, k}},
         {{10, h}, {20, h}, {30, k}},
         {{30, 2 - 30, 9}, {10, 1 - 10, 5}}},
        {"two in X, one in Y", {{1, h}}, {{10, h}, {20, h}}, {{10, -9, 5}}},
        {"two in each: first with first", {{1, h}, {2, h}}, {{10, h}, {20, h}}, {{20, -18, 5}, {10, -9, 5}}},
        {"unsorted input is sorted by hash first", {{3, k}, {1, h}}, {{30, k}, {10, h}}, {{30, -27, 9}, {10, -9, 5}}},
        {"low 32 bits of times and hash",
         {{3, (1ull << 32) + 7}},
         {{(1ull << 32) + 5, (1ull << 32) + 7}},
         {{5, -2, 7}}},
        {"times far apart wrap in 32 bits", {{0x8000'0000ull, h}}, {{0, h}}, {{0, INT32_MIN, 5}}},
        {"A empty", {}, {{10, h}}, {}},
        {"B empty", {{1, h}}, {}, {}},
    };
    for (const Case& c : cases) {
        const Outcome o = match(1.0f, c.a, c.b, 100, 200);
        EXPECT_EQ(o.pairs, c.expected) << c.name;
        // Runs of one give no candidate: no sync, variance untouched.
        EXPECT_EQ(o.offset, 0.0f) << c.name;
        EXPECT_EQ(o.strength, 0.0f) << c.name;
        EXPECT_EQ(o.variance, untouched) << c.name;
        EXPECT_EQ(o.log, "") << c.name;
    }
}

TEST(Matcher, NoSyncOutcomes) {
    std::vector<par> list;
    for (std::uint64_t t = 0; t < 500; ++t) list.push_back(par{t, 1000 + t});
    list.push_back(par{500, 500});

    std::vector<Planted> planted;
    agreeing(planted, 10001, 40, -10000);
    const Clips clips = plant(planted, 1000, 100000);
    // Strength 0: nothing can qualify, the variance reported is 300 × 0.
    const Outcome zero = match(0.0f, clips);
    EXPECT_EQ(zero.offset, 0.0f);
    EXPECT_EQ(zero.strength, 0.0f);
    EXPECT_EQ(zero.variance, 0.0f);
    EXPECT_TRUE(linesStartingWith(zero.log, "SYNC FOUND").empty());
    // The same pairs with a usable strength do sync.
    EXPECT_EQ(match(1.0f, clips).offset, 10000.0f);
}

TEST(Matcher, LogLinesOfOneCandidate) {
    std::vector<Planted> planted;
    agreeing(planted, 10001, 40, -10000);
    const Outcome o = match(1.0f, plant(planted, 1000, 100000));

    std::string expected;
    for (int i = 0; i < 40; ++i) expected += "changing offset:-10000to->-10000\n";
    expected +=
        "start in bigger:240\n"
        "end in bigger:264\n"
        "VARIENCE:0.951219\n"
        "counter:40allmaxescount:40expectedpresek:1000varience:0.951219allmaxes/counter:1\n"
        "SYNC FOUND -> counter:40allmaxescount:40expectedpresek:1000varience:0.951219\n";
    EXPECT_EQ(o.log, expected);
    EXPECT_EQ(o.offset, 10000.0f);
    EXPECT_FLOAT_EQ(o.strength, 40.0f);
    EXPECT_FLOAT_EQ(o.variance, 39.0f / 41.0f);
}

TEST(Matcher, RatioWithoutAgreeingPairsPrintsAsGlibcDoes) {
    struct Case {
        const char* name;
        int othersInside;
        const char* ratio;
    };
    for (const Case& c : {Case{"nothing inside: 0/0", 0, "allmaxes/counter:-nan"},
                          Case{"only disagreeing pairs inside: n/0", 3, "allmaxes/counter:inf"}}) {
        std::vector<Planted> planted;
        // All agreeing pairs sit on the window's start, which the strict test excludes.
        for (int i = 0; i < 40; ++i) planted.push_back({10000, -10000});
        scattered(planted, 10500, c.othersInside, -9500);
        const Outcome o = match(1.0f, plant(planted, 1000, 100000));
        const auto lines = linesStartingWith(o.log, "counter:");
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(c.ratio), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_EQ(o.offset, 0.0f) << c.name;
        EXPECT_EQ(o.strength, 0.0f) << c.name;
    }
}

TEST(Matcher, SnapsByMagnitudeFromTheOffsetBeforeSnapping) {
    std::vector<Planted> planted;
    agreeing(planted, 1001, 60, 40);   // candidate 40
    agreeing(planted, 2001, 30, 48);   // candidate 48, 8 apart in magnitude
    planted.push_back({3001, -33});    // 7 from 40 in magnitude, 15 from 48
    planted.push_back({3002, 31});     // 9 from 40, 17 from 48: the snap to 40 does not bring it near 48
    planted.push_back({3003, 44});     // 4 from both: the later candidate wins
    const Outcome o = match(1.0f, plant(planted, 100000, 200000));

    EXPECT_EQ(linesStartingWith(o.log, "changing offset:-33to->40").size(), 1u);
    EXPECT_EQ(linesStartingWith(o.log, "changing offset:31to->40").size(), 1u);
    EXPECT_EQ(linesStartingWith(o.log, "changing offset:44to->40").size(), 1u);
    EXPECT_EQ(linesStartingWith(o.log, "changing offset:31to->48").size(), 0u);
    // Pairs at a candidate are logged too, even when nothing changes; pairs at
    // 48 pass through 40 on their way back to 48.
    EXPECT_EQ(linesStartingWith(o.log, "changing offset:40to->40").size(), 60u);
    EXPECT_EQ(linesStartingWith(o.log, "changing offset:48to->40").size(), 30u);
    EXPECT_EQ(linesStartingWith(o.log, "changing offset:40to->48").size(), 60u + 30u + 1u);
    EXPECT_EQ(linesStartingWith(o.log, "changing offset:").size(), 3u + 60u + 30u + 91u);

    std::vector<std::int32_t> finalOffsets;
    for (const rezultPair& p : o.pairs) finalOffsets.push_back(p.offset);
    // In the pre-snap offset order: -33, 31, 40 × 60, 44, 48 × 30.
    std::vector<std::int32_t> expected = {40, 40};
    expected.insert(expected.end(), 60, 48);
    expected.push_back(48);
    expected.insert(expected.end(), 30, 48);
    EXPECT_EQ(finalOffsets, expected);
}

// The first candidate (offset -10000, 40 agreeing pairs behind 5 disagreeing
// ones: ratio 1.125, variance 65/47) against a second one at -50000.
TEST(Matcher, LaterCandidateMustBeatBothFigures) {
    struct Case {
        const char* name;
        int agreeingSecond;
        int disagreeingSecond;
        int onWindowStart;  // pairs at the window's start: in the variance walk, not in the ratio
        float expectedOffset;
    };
    const std::vector<Case> cases = {
        {"better ratio and variance", 30, 0, 0, 50000.0f},
        {"better ratio, worse variance", 30, 0, 10, 10000.0f},
        {"equal ratio (36/32 = 45/40)", 32, 4, 0, 10000.0f},
    };
    for (const Case& c : cases) {
        std::vector<Planted> planted;
        scattered(planted, 10001, 5, -9700);
        agreeing(planted, 10006, 40, -10000);
        for (int i = 0; i < c.onWindowStart; ++i) planted.push_back({50000, -49500 - 3 * i});
        agreeing(planted, 50001, c.agreeingSecond, -50000);
        scattered(planted, 50001 + c.agreeingSecond, c.disagreeingSecond, -49600);
        const Outcome o = match(1.0f, plant(planted, 1000, 100000));
        EXPECT_EQ(linesStartingWith(o.log, "counter:").size(), 2u) << c.name;
        EXPECT_EQ(o.offset, c.expectedOffset) << c.name << "\n" << o.log.substr(o.log.find("start in"));
    }
}

// A candidate needs at least 25 agreeing pairs and one per second of expected
// overlap (frames × 192 / 8000); the smaller clip's length is the overlap here.
// Clips that start together: the pairs at offset 0, which the candidate scan
// never proposes, are tested like any candidate when they outnumber the rest.
TEST(Matcher, OffsetZeroIsASyncWhenItsPairsLead) {
    std::vector<par> list;
    for (std::uint64_t t = 0; t < 500; ++t) list.push_back(par{t, 1000 + t});
    list.push_back(par{500, 500});
    const Outcome same = match(1.0f, list, list, 500, 500);
    EXPECT_EQ(same.pairs.size(), list.size());
    EXPECT_EQ(same.offset, 0.0f);
    EXPECT_GT(same.strength, 0.0f);
    EXPECT_EQ(linesStartingWith(same.log, "SYNC FOUND").size(), 1u);

    struct Case {
        const char* name;
        int zeroPairs, otherPairs;
        float offset;
        bool synced;
    };
    const std::vector<Case> cases = {
        {"zero leads and passes", 60, 30, 0.0f, true},
        {"zero leads but below the evidence floor", 20, 10, 0.0f, false},
        {"another offset leads: zero is no candidate", 30, 60, 300.0f, true},
    };
    for (const Case& c : cases) {
        std::vector<Planted> planted;
        agreeing(planted, 101, c.zeroPairs, 0);
        agreeing(planted, 1101, c.otherPairs, -300);
        const Outcome o = match(1.0f, plant(planted, 1000, 2000));
        EXPECT_EQ(o.offset, c.offset) << c.name;
        EXPECT_EQ(o.strength > 0.0f, c.synced) << c.name;
        // Pairs within 10 frames of offset 0 snap to it, as to any candidate.
        EXPECT_EQ(!linesStartingWith(o.log, "changing offset:0to->0").empty(), c.zeroPairs > c.otherPairs) << c.name;
    }
}

TEST(Matcher, ChanceMatchFloor) {
    struct Case {
        int agreeingPairs;
        std::uint64_t overlapFrames;
        bool synced;
    };
    const std::vector<Case> cases = {
        {24, 500, false},   // 12 s, but fewer than 25 pairs
        {25, 500, true},
        {25, 1041, true},   // 24.98 s
        {25, 1042, false},  // 25.01 s
        {30, 1250, true},   // exactly 30 s
        {30, 1251, false},
    };
    for (const Case& c : cases) {
        std::vector<Planted> planted;
        agreeing(planted, 10001, c.agreeingPairs, -10000);
        const Outcome o = match(1.0f, plant(planted, c.overlapFrames, 100000));
        const std::string label = std::to_string(c.agreeingPairs) + " pairs in " + std::to_string(c.overlapFrames);
        // Rejected or not, the candidate is logged like any other.
        const auto counted = linesStartingWith(o.log, "counter:" + std::to_string(c.agreeingPairs) + "allmaxescount:");
        EXPECT_EQ(counted.size(), 1u) << label;
        EXPECT_EQ(linesStartingWith(o.log, "SYNC FOUND").size(), c.synced ? 1u : 0u) << label;
        EXPECT_EQ(o.offset, c.synced ? 10000.0f : 0.0f) << label;
        EXPECT_EQ(o.strength != 0.0f, c.synced) << label;
        EXPECT_EQ(o.variance, c.synced ? o.variance : 300.0f) << label;
    }
}

// A candidate refused by the floor alone does not raise the bar for the next:
// the second one (ratio 1, like the first) is still compared with the
// starting figures and chosen.
TEST(Matcher, FloorRejectedCandidateLeavesTheBarWhereItWas) {
    std::vector<Planted> planted;
    agreeing(planted, 10001, 40, -10000);  // 40 pairs over 2000 frames (48 s): too few
    agreeing(planted, 98901, 30, -98900);  // 30 pairs over 1100 frames (26.4 s)
    const Outcome o = match(1.0f, plant(planted, 2000, 100000));
    EXPECT_EQ(linesStartingWith(o.log, "counter:40allmaxescount:40expectedpresek:2000").size(), 1u);
    EXPECT_EQ(linesStartingWith(o.log, "SYNC FOUND -> counter:30allmaxescount:30expectedpresek:1100").size(), 1u);
    EXPECT_EQ(o.offset, 98900.0f);
}

TEST(Matcher, StrengthUsesFloatDivisions) {
    struct Case {
        int agreeingPairs;
        int disagreeingPairs;
        double expected;  // t / v with t = counter − others and v = 1 + others
    };
    for (const Case& c : {Case{40, 5, 35.0 / 6.0}, Case{30, 70, -40.0 / 71.0}}) {
        std::vector<Planted> planted;
        agreeing(planted, 10001, c.agreeingPairs, -10000);
        scattered(planted, 10001 + c.agreeingPairs, c.disagreeingPairs, -9500);
        const Outcome o = match(1.0f, plant(planted, 1000, 100000));
        EXPECT_EQ(o.offset, 10000.0f) << c.agreeingPairs;
        EXPECT_NEAR(o.strength, c.expected, 1e-4) << c.agreeingPairs;
    }
}

// The world's landmarks: one every frame, each under a hash of its own that
// is unrelated to its time (as real hashes are), plus coincidental landmarks
// from a small shared hash space in each clip.
std::vector<par> clipOfWorld(std::int64_t worldStart, std::uint64_t length, std::uint32_t seed) {
    std::vector<par> list;
    for (std::uint64_t t = 0; t < length; ++t) {
        const auto w = static_cast<std::uint32_t>(worldStart + static_cast<std::int64_t>(t));
        list.push_back(par{t, (1ull << 32) + static_cast<std::uint32_t>(w * 2654435761u)});
    }
    std::mt19937 rng(seed);
    for (int i = 0; i < 1000; ++i) list.push_back(par{rng() % length, 10000 + rng() % 500});
    list.push_back(par{length, length});
    return list;
}

TEST(Matcher, OffsetIsTimeInBMinusTimeInAForEveryLengthRelation) {
    struct Case {
        std::uint64_t lengthA, lengthB;
        std::int64_t offset;  // time of a sound in B − time of the same sound in A
    };
    const std::vector<Case> cases = {
        {3000, 5000, 120}, {3000, 5000, -120}, {5000, 3000, 120},
        {5000, 3000, -120}, {4000, 4000, 120}, {4000, 4000, -120},
    };
    for (const Case& c : cases) {
        // A sound at world time w is at w − startA in A and at w − startB in B.
        const std::int64_t startB = 500;
        const std::int64_t startA = startB + c.offset;
        const auto a = clipOfWorld(startA, c.lengthA, 1);
        const auto b = clipOfWorld(startB, c.lengthB, 2);
        const Outcome o = match(1.0f, a, b, c.lengthA, c.lengthB);
        EXPECT_EQ(o.offset, static_cast<float>(c.offset)) << c.lengthA << " vs " << c.lengthB << ", " << c.offset;
        EXPECT_GT(o.strength, 0.0f) << c.lengthA << " vs " << c.lengthB << ", " << c.offset;
    }
}

}  // namespace
