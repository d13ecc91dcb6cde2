// Landmark lists of long signals of several kinds, pinned by a digest of their
// bytes (the cache file's records). The digests were taken from the straight
// per-frame analysis; a faster analysis must give the very same bytes, on
// ordinary sound as on clipping, near-silence and digital silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pcm_chunking.h"
#include "test_signal.h"

using namespace brindle::fingerprint;

namespace {

constexpr std::size_t kSecond = 8000;

std::uint64_t fnv1a(const LandmarkList& list) {
    std::uint64_t h = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(list.data());
    for (std::size_t i = 0; i < list.size() * sizeof(par); ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<std::int16_t> scaled(std::vector<std::int16_t> pcm, double gain) {
    for (auto& s : pcm) s = static_cast<std::int16_t>(std::clamp(std::lround(s * gain), -32768L, 32767L));
    return pcm;
}

// Held chords that change every half second, slowly swelling, over noise:
// steady partials, unlike the bursts' sharp onsets.
std::vector<std::int16_t> chords(std::size_t samples, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::int16_t> pcm(samples);
    double f[3] = {220, 277, 330};
    for (std::size_t i = 0; i < samples; ++i) {
        if (i % (kSecond / 2) == 0) {
            for (double& freq : f) freq = 110.0 + testsignal::uniform(rng) * 1800.0;
        }
        const double t = static_cast<double>(i) / kSecond;
        double v = 0.0;
        for (double freq : f) v += 0.15 * std::sin(6.283185307179586 * freq * t);
        v *= 0.6 + 0.4 * std::sin(6.283185307179586 * 0.3 * t);
        v += (testsignal::uniform(rng) - 0.5) * 0.05;
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return pcm;
}

std::vector<std::int16_t> whiteNoise(std::size_t samples, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::int16_t> pcm(samples);
    for (auto& s : pcm) s = static_cast<std::int16_t>(std::lround((testsignal::uniform(rng) - 0.5) * 8000.0));
    return pcm;
}

// One and a half blocks of digital silence, then sound: whole silent blocks,
// a block that starts silent, and blocks of sound behind them.
std::vector<std::int16_t> silenceThenBursts(std::uint32_t seed) {
    std::vector<std::int16_t> pcm(120000, 0);
    const auto bursts = testsignal::toneBursts(25 * kSecond, seed);
    pcm.insert(pcm.end(), bursts.begin(), bursts.end());
    return pcm;
}

TEST(LandmarkDigest, LongSignalsKeepTheirLandmarksToTheByte) {
    const struct {
        const char* name;
        std::vector<std::int16_t> pcm;
        float decay;
        std::size_t records;
        std::uint64_t digest;
    } cases[] = {
        {"bursts, 20 blocks and a remainder", testsignal::toneBursts(203 * kSecond, 7), 0.989f, 8058, 0x493f045eca337ff8ull},
        {"bursts, slower decay", testsignal::toneBursts(45 * kSecond, 17), 0.994f, 1210, 0xab7a110346d09adbull},
        {"clipping", scaled(testsignal::toneBursts(40 * kSecond, 8), 12.0), 0.989f, 2709, 0x540d02c2d4bf2330ull},
        {"a few steps above silence", scaled(testsignal::toneBursts(40 * kSecond, 9), 0.0005), 0.989f, 1428, 0x8c94fbf1dbea8885ull},
        {"silence, then bursts", silenceThenBursts(10), 0.989f, 1165, 0xddb3ff710aa1a520ull},
        {"held chords", chords(60 * kSecond, 11), 0.989f, 18205, 0xeabc6fceae4c2411ull},
        {"white noise", whiteNoise(30 * kSecond, 12), 0.989f, 28701, 0xa128f86f06828f70ull},
    };
    for (const auto& c : cases) {
        std::uint64_t count = 0;
        std::ostringstream lines;
        const LandmarkList list =
            proccessWavDataPAR(c.pcm.data(), c.pcm.size(), c.decay, 80000, &count, 31.0f, 63.0f, lines);
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(fnv1a(list)));
        EXPECT_EQ(list.size(), c.records) << c.name;
        EXPECT_EQ(fnv1a(list), c.digest) << c.name << ": digest 0x" << digest;
    }
}

}  // namespace
