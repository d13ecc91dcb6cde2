// A test sound that can be sampled at any instant: bursts of partials with
// random pitches, onsets and decays, so a window of it delayed by any
// fraction of a sample is exact, not interpolated.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "sound_window.h"

namespace brindle::align::testing {

class SyntheticSound {
public:
    explicit SyntheticSound(unsigned seed, double seconds = 30.0) {
        std::mt19937 random(seed);
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
        for (double t = 0; t < seconds; t += uniform(0.05, 0.25)) {
            const int partials = 1 + static_cast<int>(uniform(0, 3));
            for (int p = 0; p < partials; ++p)
                notes_.push_back({t, uniform(0.15, 0.6), 120.0 * std::pow(2.0, uniform(0, 4.5)), uniform(0.05, 0.2),
                                  uniform(0, 2 * M_PI)});
        }
    }

    double at(double t) const {
        double value = 0;
        for (const Note& n : notes_) {
            const double s = t - n.onset;
            if (s < 0 || s > n.length) continue;
            const double envelope = std::min(1.0, s / 0.004) * std::exp(-s * 6.0);
            value += n.amplitude * envelope * std::sin(2 * M_PI * n.frequency * s + n.phase);
        }
        return value;
    }

    // The sound from `start` for `seconds`, sampled at `rate`; the window's own
    // timeline puts its first sample at `windowStart`.
    SoundWindow window(double start, double seconds, int rate, double windowStart) const {
        SoundWindow w;
        w.sampleRate = rate;
        w.startSeconds = windowStart;
        const size_t n = static_cast<size_t>(std::llround(seconds * rate));
        for (size_t i = 0; i < n; ++i) w.samples.push_back(static_cast<float>(at(start + double(i) / rate)));
        return w;
    }

private:
    struct Note {
        double onset, length, frequency, amplitude, phase;
    };
    std::vector<Note> notes_;
};

// Adds white noise `snrDb` below the window's own level.
inline void addNoise(SoundWindow& w, double snrDb, unsigned seed) {
    double power = 0;
    for (float s : w.samples) power += double(s) * s;
    power /= std::max<size_t>(1, w.samples.size());
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, std::sqrt(power * std::pow(10.0, -snrDb / 10)));
    for (float& s : w.samples) s += static_cast<float>(noise(random));
}

}  // namespace brindle::align::testing
