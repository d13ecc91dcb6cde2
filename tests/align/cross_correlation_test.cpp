// The correlation peak on synthetic sound delayed by known fractions of a
// sample, with noise, against unrelated sound and against silence.
#include "cross_correlation.h"

#include <gtest/gtest.h>

#include "synthetic_sound.h"

namespace brindle::align {
namespace {

using testing::SyntheticSound;

constexpr int kRate = 16000;

// The movie window holds the sound from 5 s on its own timeline at 5 s; the
// recording holds the same sound `lag` seconds later on its timeline.
struct Pair {
    SoundWindow movie, recording;
};
Pair delayed(const SyntheticSound& sound, double lag, double seconds = 1.0, double search = 0.01) {
    Pair p;
    p.movie = sound.window(5.0, seconds, kRate, 5.0);
    // Recording time r holds the sound of movie time r - lag; read around the expected span.
    const double from = 5.0 + lag - search;
    p.recording = sound.window(from - lag, seconds + 2 * search, kRate, from);
    return p;
}

TEST(CrossCorrelation, FindsDelaysBetweenSamples) {
    const SyntheticSound sound(3);
    for (double lag : {0.0, 1.0 / 3 / kRate, 0.5 / kRate, -0.27 / kRate, 0.0123456, -2.7182818, 37.357}) {
        const Pair p = delayed(sound, lag);
        const CorrelationPeak peak = correlateWindows(p.movie, p.recording, lag, 0.01);
        ASSERT_TRUE(peak.found) << lag;
        EXPECT_NEAR(peak.lagSeconds, lag, 0.05 / kRate) << lag;
        EXPECT_TRUE(isClear(peak)) << lag << " clarity " << peak.clarity;
        EXPECT_GT(peak.coefficient, 0.95) << lag;
    }
}

TEST(CrossCorrelation, FindsTheLagAnywhereInTheSearchedRange) {
    const SyntheticSound sound(4);
    // Expected at 0.2 s but the sound sits 0.2 s - 93.25 ms off it, inside a 150 ms search.
    const Pair p = delayed(sound, 0.2 - 0.09325, 1.0, 0.15);
    const CorrelationPeak peak = correlateWindows(p.movie, p.recording, 0.2, 0.15);
    EXPECT_NEAR(peak.lagSeconds, 0.2 - 0.09325, 0.05 / kRate);
    // Searched only near 0.2 s, the sound is not there.
    EXPECT_FALSE(isClear(correlateWindows(p.movie, p.recording, 0.2, 0.02)));
}

TEST(CrossCorrelation, NoiseBlursButDoesNotMoveThePeak) {
    const SyntheticSound sound(5);
    for (double snr : {20.0, 6.0, 0.0}) {
        Pair p = delayed(sound, 0.0041, 1.5);
        testing::addNoise(p.movie, snr, 11);
        const CorrelationPeak peak = correlateWindows(p.movie, p.recording, 0.0041, 0.01);
        EXPECT_TRUE(isClear(peak)) << snr << " dB: clarity " << peak.clarity << " coefficient " << peak.coefficient;
        EXPECT_NEAR(peak.lagSeconds, 0.0041, 0.2 / kRate) << snr << " dB";
    }
}

TEST(CrossCorrelation, UnrelatedOrSilentSoundGivesNoClearPeak) {
    const SyntheticSound one(6), other(7);
    const SoundWindow movie = one.window(5.0, 1.5, kRate, 5.0);
    const SoundWindow recording = other.window(5.0, 1.7, kRate, 4.9);
    const CorrelationPeak unrelated = correlateWindows(movie, recording, 0.0, 0.1);
    EXPECT_TRUE(unrelated.found);
    EXPECT_FALSE(isClear(unrelated)) << unrelated.clarity << " " << unrelated.coefficient;

    SoundWindow silent = recording;
    std::fill(silent.samples.begin(), silent.samples.end(), 0.0f);
    EXPECT_FALSE(correlateWindows(movie, silent, 0.0, 0.1).found);
    EXPECT_FALSE(correlateWindows(silent, recording, 0.0, 0.1).found);

    SoundWindow otherRate = recording;
    otherRate.sampleRate = 8000;
    EXPECT_FALSE(correlateWindows(movie, otherRate, 0.0, 0.1).found);
}

TEST(CrossCorrelation, RecordingThatStopsInsideTheWindowStillAligns) {
    const SyntheticSound sound(8);
    Pair p = delayed(sound, 0.0007, 2.0);
    // The recorder ran out 0.6 s into the movie window: the rest is silence.
    std::fill(p.recording.samples.begin() + static_cast<long>(0.6 * kRate), p.recording.samples.end(), 0.0f);
    const CorrelationPeak peak = correlateWindows(p.movie, p.recording, 0.0007, 0.01);
    EXPECT_TRUE(isClear(peak)) << peak.clarity;
    EXPECT_NEAR(peak.lagSeconds, 0.0007, 0.1 / kRate);
}

}  // namespace
}  // namespace brindle::align
