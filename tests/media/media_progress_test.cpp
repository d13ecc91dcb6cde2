// The seconds of media that an extraction and an export report while they
// run: they only grow, and they end where the sound or the movie ends.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "audio_extraction.h"
#include "composition_export.h"
#include "media_fixtures.h"
#include "sample_media.h"

namespace brindle::media {
namespace {

using testing::kSampleSeconds;
using testing::samplePath;
using testing::scratchFolder;

class Reports {
public:
    MediaProgress receiver() {
        return [this](double seconds) {
            std::lock_guard lock(mutex_);
            seconds_.push_back(seconds);
        };
    }
    std::vector<double> seconds() {
        std::lock_guard lock(mutex_);
        return seconds_;
    }

private:
    std::mutex mutex_;
    std::vector<double> seconds_;
};

void expectGrowingTo(const std::vector<double>& seconds, double end, double tolerance) {
    ASSERT_GE(seconds.size(), 2u) << "a two-second file should report more than once";
    for (size_t i = 1; i < seconds.size(); ++i) EXPECT_LE(seconds[i - 1], seconds[i]) << "report " << i;
    EXPECT_GT(seconds.front(), 0.0);
    EXPECT_NEAR(seconds.back(), end, tolerance);
}

TEST(MediaProgress, ExtractionReportsTheSecondsOfSoundWritten) {
    const std::string movie = samplePath("h264_aac.mp4");
    ASSERT_FALSE(movie.empty());
    Reports reports;
    bool done = false;
    WorkRunner runner;
    extractAudioWithResult(runner, MediaAsset::open(movie), [&](const ExtractionResult& result) { done = result.ok(); },
                           reports.receiver());
    runner.wait();
    ASSERT_TRUE(done);
    // Blocks of 4096 samples: the last report is the end of the sound.
    expectGrowingTo(reports.seconds(), kSampleSeconds, 0.1);
}

TEST(MediaProgress, ExportReportsTheSecondsOfMovieWritten) {
    const std::string movie = samplePath("h264_aac.mp4");
    const std::string recording = samplePath("s32_48k_stereo.wav");
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(recording.empty());
    const std::optional<Composition> composition = doo::createCompositionWithSourceVideoFile(movie, recording, 0.0f);
    ASSERT_TRUE(composition);
    Reports reports;
    bool ok = false;
    WorkRunner runner;
    renderComp2(*composition, scratchFolder("export_progress") + "/out.MOV", [&](bool written) { ok = written; }, runner,
                {}, {}, reports.receiver());
    runner.wait();
    EXPECT_TRUE(ok);
    // The last packet starts one picture or one block of sound before the end.
    expectGrowingTo(reports.seconds(), kSampleSeconds, 0.15);
}

}  // namespace
}  // namespace brindle::media
