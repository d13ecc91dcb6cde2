// The extraction's WAV writer buffers what it is given: however the samples
// arrive, in one stretch or in pieces that end anywhere against its buffer,
// the file holds all of them, in order, behind a header that counts them.
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "media_fixtures.h"

using namespace brindle::media;
using namespace brindle::media::testing;

TEST(WavWriter, SamplesInPiecesOfAnySizeAllReachTheFileInOrder) {
    const std::string folder = scratchFolder("wav_writer");
    // Several buffers' worth, every value of the 16 bits among them.
    std::vector<int16_t> samples(200000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7919);
    const std::vector<size_t> pieces[] = {{samples.size()}, {1, 3, 32749, 32750, 65536, 1}, {16361, 99999, 7}};
    int round = 0;
    for (const std::vector<size_t>& sizes : pieces) {
        SCOPED_TRACE(round);
        const std::string path = folder + "/piece" + std::to_string(round++) + ".WAV";
        WavWriter writer;
        ASSERT_TRUE(writer.create(path, 8000)) << writer.error();
        size_t written = 0;
        for (const size_t size : sizes) {
            ASSERT_TRUE(writer.write(samples.data() + written, size)) << writer.error();
            written += size;
        }
        EXPECT_EQ(writer.samplesWritten(), written);
        ASSERT_TRUE(writer.commit()) << writer.error();
        const WavFile wav = readWav(path);
        ASSERT_TRUE(wav.read);
        EXPECT_EQ(wav.u32(40), 2 * written);
        EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), samples.begin(), samples.begin() + written));
        EXPECT_EQ(wav.samples.size(), written);
    }
    std::filesystem::remove_all(folder);
}
