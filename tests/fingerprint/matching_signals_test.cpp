// Matching on fingerprinted signals: tone-burst recordings cut, delayed by
// whole landmark frames and degraded like a second recorder, a late excerpt of
// a long recording, unrelated recordings and digital silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "matcher.h"
#include "pcm_chunking.h"
#include "test_signal.h"

using namespace brindle::fingerprint;

namespace {

using Pcm = std::vector<std::int16_t>;

constexpr std::size_t second = 8000;  // samples

LandmarkList fingerprint(const Pcm& pcm) {
    std::ostringstream progress;
    std::uint64_t count = 0;
    return proccessWavDataPAR(pcm.data(), pcm.size(), 0.989f, 80000, &count, 31.0f, 63.0f, progress);
}

Pcm excerpt(const Pcm& source, std::size_t from, std::size_t samples) {
    return Pcm(source.begin() + static_cast<std::ptrdiff_t>(from),
               source.begin() + static_cast<std::ptrdiff_t>(from + samples));
}

// The same sound as another device hears it: quieter, with its own noise.
Pcm otherRecorder(Pcm pcm, std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (std::int16_t& s : pcm) {
        const double v = 0.7 * s + (testsignal::uniform(rng) - 0.5) * 400.0;
        s = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    return pcm;
}

struct Outcome {
    float offset = 0.0f;
    float strength = 0.0f;
    float variance = 0.0f;
    std::string log;
};

constexpr float untouched = 12345.0f;
constexpr float syncStrength = 1.0f;

Outcome match(const LandmarkList& a, const LandmarkList& b, std::size_t samplesA, std::size_t samplesB) {
    Outcome o;
    o.variance = untouched;
    std::ostringstream log;
    proveri_new(syncStrength, a, b, samplesA / 192, samplesB / 192, &o.offset, &o.strength, &o.variance, log);
    o.log = log.str();
    return o;
}

Outcome match(const Pcm& a, const Pcm& b) { return match(fingerprint(a), fingerprint(b), a.size(), b.size()); }

// Each candidate's "counter:" line, read back.
struct CandidateLine {
    long counter, allmaxescount;
    unsigned long expectedpresek;
    float variance, ratio;
};

std::vector<CandidateLine> candidateLines(const std::string& log) {
    std::vector<CandidateLine> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        CandidateLine c{};
        if (std::sscanf(line.c_str(), "counter:%ldallmaxescount:%ldexpectedpresek:%luvarience:%fallmaxes/counter:%f",
                        &c.counter, &c.allmaxescount, &c.expectedpresek, &c.variance, &c.ratio) == 5) {
            lines.push_back(c);
        }
    }
    return lines;
}

TEST(MatchingSignals, FindsTheDelayForEveryLengthRelation) {
    const Pcm world = testsignal::toneBursts(80 * second, 11);
    struct Case {
        std::size_t secondsA, secondsB;
        int offset;  // frames: time of a sound in B − time of the same sound in A
    };
    const std::vector<Case> cases = {
        {30, 50, 521}, {30, 50, -521}, {50, 30, 521}, {50, 30, -521}, {40, 40, 521}, {40, 40, -521},
    };
    for (const Case& c : cases) {
        // A sound at world sample w lies at w − startA in A and w − startB in B.
        const std::size_t startB = 100000 + static_cast<std::size_t>(std::max(0, -c.offset) * 192);
        const std::size_t startA = startB + static_cast<std::size_t>(c.offset * 192);
        const Pcm a = excerpt(world, startA, c.secondsA * second);
        const Pcm b = otherRecorder(excerpt(world, startB, c.secondsB * second), 5);
        const Outcome o = match(a, b);
        const std::string label =
            std::to_string(c.secondsA) + " s vs " + std::to_string(c.secondsB) + " s, " + std::to_string(c.offset);
        EXPECT_EQ(o.offset, static_cast<float>(c.offset)) << label << "\n" << o.log.substr(o.log.find("start in"));
        EXPECT_GT(o.strength, 0.0f) << label;
    }
}

// Fifty-one minutes of distinct material; the movie is 30 s of it from 50
// minutes and 123 frames in, where landmark times pass 125000 frames.
TEST(MatchingSignals, ExcerptFromFiftyMinutesIn) {
    Pcm recording;
    for (std::uint32_t minute = 0; minute < 51; ++minute) {
        const Pcm part = testsignal::toneBursts(60 * second, 1000 + minute);
        recording.insert(recording.end(), part.begin(), part.end());
    }
    const std::size_t from = 50 * 60 * second + 123 * 192;
    const Pcm movie = otherRecorder(excerpt(recording, from, 30 * second), 9);

    const LandmarkList recordingLandmarks = fingerprint(recording);
    EXPECT_GT(recordingLandmarks[recordingLandmarks.size() - 2].time, 125000u);
    const Outcome o = match(fingerprint(movie), recordingLandmarks, movie.size(), recording.size());
    EXPECT_EQ(o.offset, 125123.0f) << o.log.substr(o.log.find("start in"));
    EXPECT_GT(o.strength, 0.0f);
}

// Unrelated recordings share a few landmarks by chance. Their best candidates
// pass the ratio and variance tests at this strength; the floor on agreeing
// pairs is what keeps them from being taken for a match.
TEST(MatchingSignals, UnrelatedSignalsDoNotSync) {
    int passedRatioAndVariance = 0;
    for (std::uint32_t seed : {22u, 23u, 24u, 25u}) {
        const Pcm a = testsignal::toneBursts(60 * second, seed);
        const Pcm b = testsignal::toneBursts(60 * second, seed + 100);
        const Outcome o = match(a, b);
        EXPECT_EQ(o.offset, 0.0f) << seed;
        EXPECT_EQ(o.strength, 0.0f) << seed;
        EXPECT_EQ(o.log.find("SYNC FOUND"), std::string::npos) << seed;
        for (const CandidateLine& c : candidateLines(o.log)) {
            EXPECT_LT(c.counter, 25) << seed;
            if (c.ratio < 100.0f * syncStrength && c.variance < 300.0f * syncStrength) ++passedRatioAndVariance;
        }
    }
    EXPECT_GT(passedRatioAndVariance, 0);
}

TEST(MatchingSignals, DigitalSilenceGivesOnlyTheSentinel) {
    const Pcm silence(60 * second, 0);
    const LandmarkList quiet = fingerprint(silence);
    EXPECT_EQ(quiet, LandmarkList{sentinelFor(silence.size())});

    const Pcm sound = testsignal::toneBursts(60 * second, 11);
    const Outcome o = match(quiet, fingerprint(sound), silence.size(), sound.size());
    EXPECT_EQ(o.offset, 0.0f);
    EXPECT_EQ(o.strength, 0.0f);
    EXPECT_EQ(o.variance, untouched);  // not a single candidate
}

}  // namespace
