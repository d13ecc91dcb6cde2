#include "frame_spectra.h"

#include <cmath>
#include <stdexcept>

#include <unsupported/Eigen/FFT>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "analysis_units.h"

namespace brindle::fingerprint {

namespace {

constexpr int kWindow = units::windowSamples;
constexpr int kPoints = kWindow / 2;  // the real transform runs a complex one of half the length
constexpr int kBins = units::bins;

// The twiddle tables are taken from Eigen's own plan, so they hold the very
// values its transform multiplies by.
struct PlanTables : Eigen::internal::kissfft_impl<float> {
    std::vector<std::complex<float>> realTwiddles() {
        const std::complex<float>* table = real_twiddles(kPoints / 2);
        return {table, table + kPoints / 2};
    }
};

// Where the recursive transform fills each output slot from before its
// butterflies run: the radix-3 leaves gather every 64th input entry.
void fillLeafSources(const std::vector<int>& radix, const std::vector<int>& remainder, int stage, int out,
                     int in, int fstride, std::array<int, kPoints>& source) {
    const int p = radix[stage];
    const int m = remainder[stage];
    for (int i = 0; i < p; ++i) {
        if (m > 1) {
            fillLeafSources(radix, remainder, stage + 1, out + i * m, in + i * fstride, fstride * p, source);
        } else {
            source[out + i] = in + i * fstride;
        }
    }
}

}  // namespace

FrameSpectra::FrameSpectra() {
    Eigen::internal::kiss_cpx_fft<float> plan;
    plan.make_twiddles(kPoints, false);
    plan.factorize(kPoints);
    // The butterflies below are those of 192 = 4 · 4 · 4 · 3.
    if (plan.m_stageRadix != std::vector<int>{4, 4, 4, 3})
        throw std::logic_error("unexpected factorisation of the 192-point transform");
    twiddles_ = plan.m_twiddles;
    fillLeafSources(plan.m_stageRadix, plan.m_stageRemainder, 0, 0, 0, 1, leafSource_);
    realTwiddles_ = PlanTables().realTwiddles();
}

// kiss_cpx_fft::bfly4, forward, on four lanes.
void FrameSpectra::butterfly4(LaneComplex* f, int fstride, int m) const {
    for (int k = 0; k < m; ++k) {
        const std::complex<float> w1 = twiddles_[k * fstride];
        const std::complex<float> w2 = twiddles_[2 * k * fstride];
        const std::complex<float> w3 = twiddles_[3 * k * fstride];
        LaneComplex& f0 = f[k];
        LaneComplex& f1 = f[k + m];
        LaneComplex& f2 = f[k + 2 * m];
        LaneComplex& f3 = f[k + 3 * m];
        const Lanes s0re = f1.re * w1.real() - f1.im * w1.imag();
        const Lanes s0im = f1.re * w1.imag() + f1.im * w1.real();
        const Lanes s1re = f2.re * w2.real() - f2.im * w2.imag();
        const Lanes s1im = f2.re * w2.imag() + f2.im * w2.real();
        const Lanes s2re = f3.re * w3.real() - f3.im * w3.imag();
        const Lanes s2im = f3.re * w3.imag() + f3.im * w3.real();
        const Lanes s5re = f0.re - s1re;
        const Lanes s5im = f0.im - s1im;
        f0.re += s1re;
        f0.im += s1im;
        const Lanes s3re = s0re + s2re;
        const Lanes s3im = s0im + s2im;
        // (s0 − s2) turned by −i: (im, −re); the forward sign factor is 1.
        const Lanes s4re = s0im - s2im;
        const Lanes s4im = -(s0re - s2re);
        f2.re = f0.re - s3re;
        f2.im = f0.im - s3im;
        f0.re += s3re;
        f0.im += s3im;
        f1.re = s5re + s4re;
        f1.im = s5im + s4im;
        f3.re = s5re - s4re;
        f3.im = s5im - s4im;
    }
}

// kiss_cpx_fft::bfly3 with m = 1 (the leaves), forward, on four lanes.
void FrameSpectra::butterfly3(LaneComplex* f, int fstride) const {
    const float epi3 = twiddles_[fstride].imag();
    const std::complex<float> w = twiddles_[0];
    LaneComplex& f0 = f[0];
    LaneComplex& f1 = f[1];
    LaneComplex& f2 = f[2];
    const Lanes s1re = f1.re * w.real() - f1.im * w.imag();
    const Lanes s1im = f1.re * w.imag() + f1.im * w.real();
    const Lanes s2re = f2.re * w.real() - f2.im * w.imag();
    const Lanes s2im = f2.re * w.imag() + f2.im * w.real();
    const Lanes s3re = s1re + s2re;
    const Lanes s3im = s1im + s2im;
    const Lanes s0re = (s1re - s2re) * epi3;
    const Lanes s0im = (s1im - s2im) * epi3;
    f1.re = f0.re - 0.5f * s3re;
    f1.im = f0.im - 0.5f * s3im;
    f0.re += s3re;
    f0.im += s3im;
    f2.re = f1.re + s0im;
    f2.im = f1.im - s0re;
    f1.re += -s0im;
    f1.im += s0re;
}

void FrameSpectra::magnitudes(const float* window, const std::array<const float*, kLanes>& frames,
                              const std::array<float*, kLanes>& out) {
    // The real frame read as 192 complex entries (even samples real, odd
    // imaginary), placed where the recursion's leaves would copy them.
    loadLeaves(window, frames);
    // Every butterfly works on its own stretch, so running each stage over all
    // its stretches before the next stage gives what the recursion gives.
    for (int base = 0; base < kPoints; base += 3) butterfly3(&work_[base], 64);
    for (int base = 0; base < kPoints; base += 12) butterfly4(&work_[base], 16, 3);
    for (int base = 0; base < kPoints; base += 48) butterfly4(&work_[base], 4, 12);
    butterfly4(&work_[0], 1, 48);

    // The split into the real input's spectrum, as kissfft_impl::fwd does it,
    // then the magnitudes. Bin k and bin 192 − k come from the same pair of
    // entries; at k = 96 the second assignment is the one that stays.
    std::array<Lanes, kBins> squared;
    {
        const Lanes dc = work_[0].re + work_[0].im;
        const Lanes zero = Lanes::Zero();
        squared[0] = dc * dc + zero * zero;
    }
    for (int k = 1; k <= kPoints / 2; ++k) {
        const LaneComplex& a = work_[k];
        const LaneComplex& b = work_[kPoints - k];
        const std::complex<float> rtw = realTwiddles_[k - 1];
        const Lanes bConjIm = -b.im;
        const Lanes f1re = a.re + b.re;
        const Lanes f1im = a.im + bConjIm;
        const Lanes f2re = a.re - b.re;
        const Lanes f2im = a.im - bConjIm;
        const Lanes twre = f2re * rtw.real() - f2im * rtw.imag();
        const Lanes twim = f2re * rtw.imag() + f2im * rtw.real();
        if (k < kPoints / 2) {
            const Lanes re = (f1re + twre) * 0.5f;
            const Lanes im = (f1im + twim) * 0.5f;
            squared[k] = re * re + im * im;
        }
        const Lanes re = (f1re - twre) * 0.5f;
        const Lanes im = (-(f1im - twim)) * 0.5f;
        squared[kPoints - k] = re * re + im * im;
    }
    storeRoots(squared, out);
}

// work_[slot] = window · frame at the slot's entry, each frame in its lane.
// On x86 each frame's pair of samples is loaded at once and the four pairs
// are transposed into lanes: the same products, fewer loads and stores.
void FrameSpectra::loadLeaves(const float* window, const std::array<const float*, kLanes>& frames) {
#if defined(__SSE2__)
    const float* const f0 = frames[0];
    const float* const f1 = frames[1];
    const float* const f2 = frames[2];
    const float* const f3 = frames[3];
    const auto pair = [](const float* at) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at)));
    };
    for (int slot = 0; slot < kPoints; ++slot) {
        const int j = 2 * leafSource_[slot];
        const __m128 low = _mm_unpacklo_ps(pair(f0 + j), pair(f1 + j));   // f0[j] f1[j] f0[j+1] f1[j+1]
        const __m128 high = _mm_unpacklo_ps(pair(f2 + j), pair(f3 + j));  // f2[j] f3[j] f2[j+1] f3[j+1]
        _mm_storeu_ps(work_[slot].re.data(), _mm_mul_ps(_mm_set1_ps(window[j]), _mm_movelh_ps(low, high)));
        _mm_storeu_ps(work_[slot].im.data(), _mm_mul_ps(_mm_set1_ps(window[j + 1]), _mm_movehl_ps(high, low)));
    }
#else
    for (int slot = 0; slot < kPoints; ++slot) {
        const int j = 2 * leafSource_[slot];
        for (int l = 0; l < kLanes; ++l) {
            work_[slot].re[l] = window[j] * frames[l][j];
            work_[slot].im[l] = window[j + 1] * frames[l][j + 1];
        }
    }
#endif
}

// out[l][m] = sqrt(squared[m][l]). The x86 instruction takes four square
// roots at once, each IEEE's correctly rounded one as std::sqrt gives it, and
// a 4 × 4 transpose hands each frame its own; Eigen's own sqrt is not used,
// as it may approximate.
void FrameSpectra::storeRoots(const std::array<Lanes, kBins>& squared, const std::array<float*, kLanes>& out) {
    static_assert(kLanes == 4 && kBins % 4 == 0);
#if defined(__SSE2__)
    float* const o0 = out[0];
    float* const o1 = out[1];
    float* const o2 = out[2];
    float* const o3 = out[3];
    for (int m = 0; m < kBins; m += 4) {
        __m128 r0 = _mm_sqrt_ps(_mm_loadu_ps(squared[m].data()));
        __m128 r1 = _mm_sqrt_ps(_mm_loadu_ps(squared[m + 1].data()));
        __m128 r2 = _mm_sqrt_ps(_mm_loadu_ps(squared[m + 2].data()));
        __m128 r3 = _mm_sqrt_ps(_mm_loadu_ps(squared[m + 3].data()));
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(o0 + m, r0);
        _mm_storeu_ps(o1 + m, r1);
        _mm_storeu_ps(o2 + m, r2);
        _mm_storeu_ps(o3 + m, r3);
    }
#else
    for (int m = 0; m < kBins; ++m) {
        for (int l = 0; l < kLanes; ++l) out[l][m] = std::sqrt(squared[m][l]);
    }
#endif
}

void FrameSpectra::referenceMagnitudes(const float* window, const float* frame, float* out) {
    Eigen::FFT<float> fft;
    fft.SetFlag(Eigen::FFT<float>::HalfSpectrum);
    std::vector<float> x(kWindow);
    for (int j = 0; j < kWindow; ++j) x[j] = window[j] * frame[j];
    std::vector<std::complex<float>> spectrum;
    fft.fwd(spectrum, x);
    for (int m = 0; m < kBins; ++m) {
        const float re = spectrum[m].real();
        const float im = spectrum[m].imag();
        out[m] = std::sqrt(re * re + im * im);
    }
}

}  // namespace brindle::fingerprint
