// Magnitude spectra of analysis frames, four frames at a time. The transform
// is Eigen's kissfft real transform of 384 samples (half spectrum), worked with
// the same operations in the same order, each frame in a lane of its own, so
// every magnitude equals the one-frame-at-a-time transform to the bit.
#pragma once

#include <array>
#include <complex>
#include <vector>

#include <Eigen/Dense>

namespace brindle::fingerprint {

class FrameSpectra {
public:
    static constexpr int kLanes = 4;

    FrameSpectra();

    // For each lane l: out[l][m] = |X_l[m]|, m = 0..191, where X_l is the
    // transform of window[j] · frames[l][j], j = 0..383. Frames may overlap
    // and may be the same frame.
    void magnitudes(const float* window, const std::array<const float*, kLanes>& frames,
                    const std::array<float*, kLanes>& out);

    // The same for one frame with Eigen's own transform: the reference the
    // lanes are held to.
    static void referenceMagnitudes(const float* window, const float* frame, float* out);

private:
    using Lanes = Eigen::Array<float, kLanes, 1>;
    struct LaneComplex {
        Lanes re, im;
    };

    void butterfly4(LaneComplex* f, int fstride, int m) const;
    void butterfly3(LaneComplex* f, int fstride) const;
    void loadLeaves(const float* window, const std::array<const float*, kLanes>& frames);
    static void storeRoots(const std::array<Lanes, 192>& squared, const std::array<float*, kLanes>& out);

    std::vector<std::complex<float>> twiddles_;      // of the 192-point complex transform
    std::vector<std::complex<float>> realTwiddles_;  // of the real-input split, 96 entries
    std::array<int, 192> leafSource_{};              // input entry each output slot starts from
    std::array<LaneComplex, 192> work_;
};

}  // namespace brindle::fingerprint
