#include "cross_correlation.h"

#include <algorithm>
#include <cmath>
namespace brindle::align {
namespace {

// The cross-spectrum is divided by its magnitude to this power: 1 would keep
// only the phase (sharpest peak, but noise-only bands weigh as much as the
// music), 0 is the plain correlation (a broad peak that follows the loudest
// low notes). In between keeps the peak narrow and the noise down.
constexpr double kWhitening = 0.7;

// An FFT length that is a product of 2, 3 and 5 only, even, at least n.
int fftLength(int n) {
    for (int m = std::max(n, 2);; ++m) {
        if (m % 2 != 0) continue;
        int r = m;
        for (int f : {2, 3, 5})
            while (r % f == 0) r /= f;
        if (r == 1) return m;
    }
}

// The samples less their mean, then zeros up to `length`.
void withoutMean(const std::vector<float>& samples, int length, std::vector<double>& out) {
    out.assign(static_cast<size_t>(length), 0.0);
    double mean = 0;
    for (float s : samples) mean += s;
    if (!samples.empty()) mean /= static_cast<double>(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] - mean;
}

}  // namespace

bool isClear(const CorrelationPeak& peak, const PeakTest& test) {
    return peak.found && peak.clarity >= test.minClarity && peak.coefficient >= test.minCoefficient;
}

double soundLevel(const SoundWindow& window) {
    if (window.samples.empty()) return 0.0;
    double sum = 0;
    for (float s : window.samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(window.samples.size()));
}

CorrelationPeak correlateWindows(const SoundWindow& reference, const SoundWindow& probe, double expectedLag,
                                 double searchSeconds) {
    return Correlator().correlate(reference, probe, expectedLag, searchSeconds);
}

CorrelationPeak Correlator::correlate(const SoundWindow& reference, const SoundWindow& probe, double expectedLag,
                                      double searchSeconds) {
    CorrelationPeak peak;
    const int rate = reference.sampleRate;
    const int nr = static_cast<int>(reference.samples.size());
    const int np = static_cast<int>(probe.samples.size());
    if (rate <= 0 || probe.sampleRate != rate || nr < 2 || np < 2) return peak;
    if (soundLevel(reference) < kSilenceLevel || soundLevel(probe) < kSilenceLevel) return peak;

    // Probe sample i + L meets reference sample i at lag base + L / rate.
    const double base = probe.startSeconds - reference.startSeconds;
    const int lowest = std::max(-(nr - 1), static_cast<int>(std::ceil((expectedLag - searchSeconds - base) * rate)));
    const int highest = std::min(np - 1, static_cast<int>(std::floor((expectedLag + searchSeconds - base) * rate)));
    if (lowest > highest) return peak;

    // The FFT's correlation is circular: long enough that no searched lag
    // wraps onto real samples, and a little more for the weighting's spread.
    // Only the searched lags count, so a short search needs little padding.
    const int n = fftLength(std::max(nr + std::max(highest, 0), np + std::max(-lowest, 0)) + 256);
    withoutMean(reference.samples, n, reference_);
    withoutMean(probe.samples, n, probe_);
    const std::vector<double>& r = reference_;
    const std::vector<double>& p = probe_;
    fft_.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    spectrum_.resize(static_cast<size_t>(n / 2 + 1));
    probeSpectrum_.resize(spectrum_.size());
    fft_.fwd(spectrum_.data(), r.data(), n);
    fft_.fwd(probeSpectrum_.data(), p.data(), n);
    double largest = 0;
    for (size_t k = 0; k < spectrum_.size(); ++k) {
        spectrum_[k] = std::conj(spectrum_[k]) * probeSpectrum_[k];
        largest = std::max(largest, std::norm(spectrum_[k]));
    }
    if (!(largest > 0)) return peak;
    const double floor = std::sqrt(largest) * 1e-9;
    for (auto& bin : spectrum_) bin /= std::pow(std::sqrt(std::norm(bin)) + floor, kWhitening);
    weighted_.resize(static_cast<size_t>(n));
    fft_.inv(weighted_.data(), spectrum_.data(), n);
    const auto at = [&](int lag) { return weighted_[static_cast<size_t>((lag % n + n) % n)]; };

    int best = lowest;
    for (int lag = lowest; lag <= highest; ++lag)
        if (at(lag) > at(best)) best = lag;
    const double top = at(best);
    if (!(top > 0)) return peak;

    // The next peak counts only outside the main lobe, which on band-limited
    // sound spans a few samples either side.
    const int lobe = std::max(3, static_cast<int>(std::lround(0.001 * rate)));
    double second = 0;
    for (int lag = lowest; lag <= highest; ++lag)
        if (std::abs(lag - best) > lobe) second = std::max(second, at(lag));
    peak.clarity = second > 0 ? std::min(top / second, 1000.0) : 1000.0;

    double fraction = 0;
    if (best > lowest && best < highest) {
        const double left = at(best - 1), right = at(best + 1);
        const double curvature = left - 2 * top + right;
        if (curvature < 0) fraction = std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
    }
    peak.lagSeconds = base + (best + fraction) / rate;

    double dot = 0, energyR = 0, energyP = 0;
    for (int i = 0; i < nr; ++i) {
        const int j = i + best;
        energyR += r[i] * r[i];
        if (j < 0 || j >= np) continue;
        dot += r[i] * p[j];
        energyP += p[j] * p[j];
    }
    peak.coefficient = energyR > 0 && energyP > 0 ? dot / std::sqrt(energyR * energyP) : 0.0;
    peak.found = true;
    return peak;
}

}  // namespace brindle::align
