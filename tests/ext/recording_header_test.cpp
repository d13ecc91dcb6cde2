// A recording whose WAV header states a wrong byte rate, block align or data
// size: players go by the samples and play it right, and so must the job. The
// new movie's recorder sound is the recording's own samples from the found
// offset on, byte for byte, silent where the recording (as players read it)
// has no more.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ext_fixture.h"
#include "media_fixtures.h"
#include "music_scene.h"
#include "sync_job.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using media::testing::WavField;

constexpr int kRate = 48000;
constexpr int kFrameBytes = 6;  // 24-bit stereo

struct HeaderLie {
    const char* name;
    WavField field;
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
        {"byte rate halved", WavField::byteRate, 144000, 40},
        {"byte rate of 16-bit stereo", WavField::byteRate, 192000, 40},
        {"byte rate doubled", WavField::byteRate, 576000, 40},
        {"absurd byte rate", WavField::byteRate, 12345678, 40},
        {"block align of one byte", WavField::blockAlign, 1, 40},
        {"block align of one channel", WavField::blockAlign, 3, 40},
        {"block align of two frames", WavField::blockAlign, 12, 40},
        {"block align zero", WavField::blockAlign, 0, 40},
        {"data size beyond the file", WavField::dataSize, 0xFFFFFFF0u, 40},
        {"data size of 25 s", WavField::dataSize, 25 * 288000, 25},
        {"data size zero", WavField::dataSize, 0, 40},
    };
    storeEmptyLocationList();
    storeStrength(0.5);
    const std::string movie = place(scene.movie, "take.mp4");
    int n = 0;
    for (const HeaderLie& lie : lies) {
        SCOPED_TRACE(lie.name);
        const std::string recording = place(honest, "rec" + std::to_string(n++) + ".wav");
        ASSERT_TRUE(media::testing::rewriteWavField(recording, lie.field, lie.value));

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

// The user's view of a rate field of 1 Hz on 1.9 MB of sound (eleven days,
// 15 GB once extracted): the summary names the field, the job fails, and the
// cache folder holds nothing of size.
TEST_F(RecordingHeader, ARateFieldOfOneHertzIsRefusedByNameBeforeAnythingIsWritten) {
    const testing::MusicSceneFiles scene = testing::musicScene({});
    ASSERT_FALSE(scene.movie.empty()) << "drascula-music is needed (scripts/setup.sh)";
    const std::string tone = media::testing::fixture(
        "limits-tone.wav", media::testing::join({media::testing::lavfi("sine=f=440:sample_rate=48000:d=20"), {"-c:a", "pcm_s16le"}}));
    ASSERT_FALSE(tone.empty());
    const std::string movie = place(scene.movie, "take.mp4");
    const std::string recording = place(tone, "rec.wav");
    ASSERT_TRUE(media::testing::rewriteWavField(recording, WavField::sampleRate, 1));
    approve(work.string());
    storeStrength(0.5);

    const testing::RunResult run = testing::runDubext({"sync", "--target", work.string(), "--", movie, recording});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("rec.wav: could not be analysed: sound track 0: its sample rate field says 1 Hz"),
              std::string::npos)
        << run.out;
    uintmax_t cached = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "cache"))
        if (entry.is_regular_file()) cached += entry.file_size();
    EXPECT_LT(cached, uintmax_t{4} << 20);
}

}  // namespace
}  // namespace brindle::ext
