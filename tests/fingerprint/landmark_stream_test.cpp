#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "landmark_stream.h"
#include "pcm_chunking.h"
#include "test_signal.h"

using namespace brindle::fingerprint;

namespace {

constexpr float kDecay = 0.989f;

// The samples handed over in stretches of every size the extraction could
// give (one sample, an odd size, more than a block, everything at once), for
// lengths around the block and remainder edges: the list and the progress
// lines are those of the whole-buffer driver.
TEST(LandmarkStream, EqualsTheWholeBufferDriverWhateverTheStretches) {
    const auto pcm = testsignal::toneBursts(3 * 80000 + 30000, 41);
    const std::size_t lengths[] = {0, 5000, 8000, 8001, 80000, 88000, 88001, 3 * 80000 + 30000};
    const std::size_t stretches[] = {1, 4093, 100000, pcm.size()};
    for (std::size_t n : lengths) {
        std::uint64_t count = 5;
        std::ostringstream expectedLines;
        const LandmarkList expected =
            proccessWavDataSerial(pcm.data(), n, kDecay, 80000, &count, 31.0f, 63.0f, expectedLines);
        for (std::size_t stretch : stretches) {
            if (stretch == 1 && n > 90000) continue;  // one sample at a time is slow and adds nothing there
            LandmarkStream stream(kDecay, 80000, 31.0f, 63.0f);
            for (std::size_t at = 0; at < n; at += stretch) stream.append(pcm.data() + at, std::min(stretch, n - at));
            EXPECT_EQ(stream.samples(), n);
            std::ostringstream lines;
            EXPECT_EQ(stream.finish(lines), expected) << "n " << n << " stretch " << stretch;
            EXPECT_EQ(lines.str(), expectedLines.str()) << "n " << n << " stretch " << stretch;
        }
    }
}

TEST(LandmarkStream, WithoutABlockLengthOnlyTheSentinel) {
    const auto pcm = testsignal::toneBursts(90000, 42);
    LandmarkStream stream(kDecay, 0, 31.0f, 63.0f);
    stream.append(pcm.data(), pcm.size());
    std::ostringstream lines;
    EXPECT_EQ(stream.finish(lines), (LandmarkList{sentinelFor(90000)}));
    EXPECT_EQ(lines.str(), "");
}

TEST(LandmarkStream, LeftUnfinishedItWaitsForItsBlocks) {
    const auto pcm = testsignal::toneBursts(4 * 80000, 43);
    {
        LandmarkStream stream(kDecay, 80000, 31.0f, 63.0f);
        stream.append(pcm.data(), pcm.size());
    }  // nothing to assert beyond a clean end (the sanitizer build checks the memory)
    SUCCEED();
}

}  // namespace
