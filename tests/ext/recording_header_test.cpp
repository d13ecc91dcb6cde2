// A recording whose WAV header states a wrong byte rate, block align or data
// size: players go by the samples and play it right, and so must the job. The
// new movie's recorder sound is the recording's own samples from the found
// offset on, byte for byte, silent where the recording (as players read it)
// has no more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ext_fixture.h"
#include "sync_job.h"
#include "media_fixtures.h"
#include "music_scene.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kFrameBytes = 6;  // 24-bit stereo

enum class Field { byteRate, blockAlign, dataSize };

// Rewrites one field of a WAV file's header in place; false when the file has
// no such field.
bool rewriteField(const std::string& path, Field field, uint32_t value) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    file.clear();
    const auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, head.data() + at, 4);
        return v;
    };
    const auto put = [&](size_t at, int bytes) {
        file.seekp(static_cast<std::streamoff>(at));
        for (int i = 0; i < bytes; ++i) file.put(static_cast<char>((value >> (8 * i)) & 255));
        return static_cast<bool>(file.flush());
    };
    for (size_t chunk = 12; chunk + 8 <= head.size();) {
        const std::string tag = head.substr(chunk, 4);
        if (tag == "fmt " && field == Field::byteRate) return put(chunk + 16, 4);
        if (tag == "fmt " && field == Field::blockAlign) return put(chunk + 20, 2);
        if (tag == "data") return field == Field::dataSize && put(chunk + 4, 4);
        const uint32_t size = u32(chunk + 4);
        chunk += 8 + size + (size & 1);
    }
    return false;
}

struct HeaderLie {
    const char* name;
    Field field;
    uint32_t value;
    double playedSeconds;  // of the recording that players read
};

class RecordingHeader : public testing::ExtTest {};

TEST_F(RecordingHeader, WrongFieldsStillGiveTheRecordingsOwnSamplesAtTheOffset) {
    // The recording: 40 s of music, 24-bit stereo at 288 000 bytes a second,
    // its channels different so that a frame cut in the middle shows.
    const testing::MusicSceneFiles scene = testing::musicScene({});
    ASSERT_FALSE(scene.movie.empty()) << "drascula-music is needed (scripts/setup.sh)";
    const std::string honest = media::testing::fixture(
        "scene-recorder-stereo.wav",
        {"-i", scene.recording, "-af", "pan=stereo|c0=c0|c1=-0.5*c0", "-c:a", "pcm_s24le", "-ar", "48000"});
    ASSERT_FALSE(honest.empty());
    const std::string samples = testing::rawSound(honest, {"-map", "0:a:0", "-c:a", "pcm_s24le", "-f", "s24le"});
    ASSERT_EQ(samples.size(), size_t{40} * kRate * kFrameBytes);

    const HeaderLie lies[] = {
        {"byte rate halved", Field::byteRate, 144000, 40},
        {"byte rate of 16-bit stereo", Field::byteRate, 192000, 40},
        {"byte rate doubled", Field::byteRate, 576000, 40},
        {"absurd byte rate", Field::byteRate, 12345678, 40},
        {"block align of one byte", Field::blockAlign, 1, 40},
        {"block align of one channel", Field::blockAlign, 3, 40},
        {"block align of two frames", Field::blockAlign, 12, 40},
        {"data size beyond the file", Field::dataSize, 0xFFFFFFF0u, 40},
        {"data size of 25 s", Field::dataSize, 25 * 288000, 25},
        {"data size zero", Field::dataSize, 0, 40},
    };
    storeEmptyLocationList();
    storeStrength(0.5);
    const std::string movie = place(scene.movie, "take.mp4");
    int n = 0;
    for (const HeaderLie& lie : lies) {
        SCOPED_TRACE(lie.name);
        const std::string recording = place(honest, "rec" + std::to_string(n++) + ".wav");
        ASSERT_TRUE(rewriteField(recording, lie.field, lie.value));

        const auto job = syncAndWait({movie, recording});
        ASSERT_TRUE(job);
        ASSERT_EQ(job->outcomes().size(), 1u);
        const MovieOutcome outcome = job->outcomes()[0];
        EXPECT_EQ(outcome.kind, MovieOutcome::Kind::exported) << outcome.whyNotInSync;
        EXPECT_NEAR(outcome.offsetSeconds, scene.offsetSeconds, 0.001);
        EXPECT_FALSE(outcome.driftApplied);
        if (outcome.kind != MovieOutcome::Kind::exported || outcome.driftApplied) continue;

        const std::string written =
            testing::rawSound(outcome.outputPath, {"-map", "0:a:0", "-c:a", "pcm_s24le", "-f", "s24le"});
        const int64_t frames = static_cast<int64_t>(written.size()) / kFrameBytes;
        EXPECT_GE(frames, std::lround(19.9 * kRate));
        const int64_t first = std::llround(outcome.offsetSeconds * kRate);
        const int64_t played = std::llround(lie.playedSeconds * kRate);
        int64_t wrong = 0, firstWrong = -1;
        const std::string silence(kFrameBytes, '\0');
        for (int64_t k = 0; k < frames; ++k) {
            const int64_t source = first + k;
            const bool same = source < played
                                  ? written.compare(k * kFrameBytes, kFrameBytes, samples, source * kFrameBytes,
                                                    kFrameBytes) == 0
                                  : written.compare(k * kFrameBytes, kFrameBytes, silence) == 0;
            if (!same && wrong++ == 0) firstWrong = k;
        }
        EXPECT_EQ(wrong, 0) << "of " << frames << " frames; the first at " << firstWrong;
        fs::remove(outcome.outputPath);
    }
}

}  // namespace
}  // namespace brindle::ext
