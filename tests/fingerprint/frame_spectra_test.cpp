/*
 * Feeds 44 frames of 384 samples through the batched magnitude computation and compares the 192
 * magnitudes of each lane with the reference that handles one frame at a time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "frame_spectra.h"
#include "spectrogram.h"
#include "test_signal.h"

using namespace brindle::fingerprint;

namespace {

// Four frames per call, compared to the bit with Eigen's transform of each
// frame alone: sound, full-scale square waves, a single click, digital
// silence, denormal-sized values, frames shared between lanes.
TEST(FrameSpectra, EveryLaneEqualsTheOneFrameTransformToTheBit) {
    const Eigen::VectorXf window = analysisWindow();
    std::mt19937 rng(3);
    std::vector<std::vector<float>> frames;
    const auto bursts = testsignal::asFloats(testsignal::toneBursts(384 * 40, 4));
    for (int k = 0; k < 39; ++k) frames.emplace_back(bursts.begin() + 384 * k, bursts.begin() + 384 * (k + 1));
    std::vector<float> square(384), click(384, 0.0f), silence(384, 0.0f), tiny(384), noise(384);
    for (int j = 0; j < 384; ++j) {
        square[j] = (j / 7) % 2 ? 1.0f : -1.0f;
        // Whole multiples of 1e-40 from -2 to 2 lie below the smallest normal float, about
        // 1.18e-38, so code that flushes denormals to zero could differ here.
        tiny[j] = static_cast<float>(static_cast<int>(rng() % 5) - 2) * 1e-40f;
        noise[j] = static_cast<float>(static_cast<int>(rng() % 65536) - 32768) / 32768.0f;
    }
    click[200] = 0.999969482421875f;
    for (const auto& f : {square, click, silence, tiny, noise}) frames.push_back(f);

    FrameSpectra spectra;
    std::vector<std::vector<float>> lanes(FrameSpectra::kLanes, std::vector<float>(192));
    std::vector<float> expected(192);
    // A step of 3 with four lanes makes the last frame of one call the first of the next, so it is
    // computed in two lanes. The last call starts at 42 and wraps round to frames 0 and 1.
    for (std::size_t first = 0; first < frames.size(); first += 3) {  // lanes overlap from call to call
        std::array<const float*, FrameSpectra::kLanes> in;
        std::array<float*, FrameSpectra::kLanes> out;
        for (int l = 0; l < FrameSpectra::kLanes; ++l) {
            in[l] = frames[(first + l) % frames.size()].data();
            out[l] = lanes[l].data();
        }
        spectra.magnitudes(window.data(), in, out);
        for (int l = 0; l < FrameSpectra::kLanes; ++l) {
            FrameSpectra::referenceMagnitudes(window.data(), in[l], expected.data());
            // Comparing bytes also tells -0 from 0, which == would not.
            EXPECT_EQ(std::memcmp(lanes[l].data(), expected.data(), 192 * sizeof(float)), 0)
                << "frame " << (first + l) % frames.size() << " in lane " << l;
        }
    }
}

}  // namespace
