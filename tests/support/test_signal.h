// Deterministic structured test signals for the fingerprint tests and
// benchmarks: overlapping tone bursts with sharp onsets and decaying tails over
// faint noise, at 8000 Hz, signed 16-bit. The same seed gives the same samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace testsignal {

// Uniform in [0, 1) from the raw engine output (the standard distributions are
// not the same across library versions, the engine is).
inline double uniform(std::mt19937& rng) { return rng() / 4294967296.0; }

inline std::vector<std::int16_t> toneBursts(std::size_t samples, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<double> mix(samples, 0.0);
    constexpr double rate = 8000.0;
    constexpr double twoPi = 6.283185307179586;
    std::size_t onset = 0;
    while (onset < samples) {
        const double freq = 150.0 + uniform(rng) * 3600.0;
        const double amplitude = 0.05 + uniform(rng) * 0.2;
        const std::size_t length = 400 + static_cast<std::size_t>(uniform(rng) * 3000);
        const double decay = 1.0 / (0.05 + uniform(rng) * 0.3) / rate;
        const std::size_t end = std::min(samples, onset + length);
        for (std::size_t i = onset; i < end; ++i) {
            const double t = static_cast<double>(i - onset);
            mix[i] += amplitude * std::exp(-t * decay) * std::sin(twoPi * freq * t / rate);
        }
        onset += 300 + static_cast<std::size_t>(uniform(rng) * 1500);
    }
    std::vector<std::int16_t> pcm(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double noise = (uniform(rng) - 0.5) * 0.002;
        const double v = std::clamp((mix[i] + noise) * 32767.0, -32768.0, 32767.0);
        pcm[i] = static_cast<std::int16_t>(std::lround(v));
    }
    return pcm;
}

// Samples as the analysis reads them: s × 2^-15, so -32768 .. 32767 maps to
// -1.0 .. 0.999969482421875.
inline std::vector<float> asFloats(const std::vector<std::int16_t>& pcm) {
    std::vector<float> x(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) x[i] = static_cast<float>(pcm[i]) * 0.000030517578125f;
    return x;
}

}  // namespace testsignal
