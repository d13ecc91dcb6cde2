// Where one window of sound recurs in another: an FFT cross-correlation of a
// reference window against a longer probe window, with the peak's lag to a
// fraction of a sample and figures that say how much that peak can be trusted.
#pragma once

#include <complex>
#include <vector>

#include <unsupported/Eigen/FFT>

#include "sound_window.h"

namespace brindle::align {

struct CorrelationPeak {
    bool found = false;      // both windows carry sound and overlap at some searched lag
    double lagSeconds = 0;   // (time of a sound in the probe) - (its time in the reference)
    double coefficient = 0;  // plain normalised correlation at the peak, -1..1
    double clarity = 0;      // the peak over the strongest other peak outside its main lobe
};

// What a peak must show to be believed; measured on real scenes (see the tests).
struct PeakTest {
    double minClarity = 1.6;
    double minCoefficient = 0.08;
};
bool isClear(const CorrelationPeak& peak, const PeakTest& test = {});

// Searches lags in [expectedLag - searchSeconds, expectedLag + searchSeconds].
// Both windows must share one sample rate; the probe should cover the
// reference's span shifted by every searched lag (what it lacks counts as
// silence). The correlation is weighted towards the spectrum's shape rather
// than its loudest notes, so the peak stays narrow on music and speech.
CorrelationPeak correlateWindows(const SoundWindow& reference, const SoundWindow& probe, double expectedLag,
                                 double searchSeconds);

// The same for a series of windows: keeps its FFT plans and buffers from one
// pair to the next, which on windows of one size is most of the cost.
class Correlator {
public:
    CorrelationPeak correlate(const SoundWindow& reference, const SoundWindow& probe, double expectedLag,
                              double searchSeconds);

private:
    Eigen::FFT<double> fft_;
    std::vector<double> reference_, probe_, weighted_;
    std::vector<std::complex<double>> spectrum_, probeSpectrum_;
};

// Root mean square of the window's samples (full scale 1).
double soundLevel(const SoundWindow& window);

// Below this level a window counts as silence (about -66 dBFS).
inline constexpr double kSilenceLevel = 5e-4;

}  // namespace brindle::align
