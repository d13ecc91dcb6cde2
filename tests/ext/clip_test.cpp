#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "cache_file.h"
#include "clip.h"
#include "clip_analysis.h"
#include "ext_fixture.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using testing::ExtTest;

TEST(ClipName, MediaPathNameIsTheUpperCaseMd5OfThePath) {
    EXPECT_EQ(Clip::generateMD5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Clip::generateMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

class ClipCache : public ExtTest {
protected:
    void SetUp() override {
        ExtTest::SetUp();
        recording = place(testing::sceneFiles({6, 20}, {0, 40}).recording, "take 'one'.wav");
    }

    void writeCache(const std::vector<par>& list, uint64_t samples) {
        const std::string reserved(400, 't');
        ASSERT_TRUE(writeMatrixWithMetadata(Clip::cacheFilePath(recording).c_str(), list, reserved.data(),
                                            reserved.size(), samples));
    }

    static void setModificationTime(const std::string& path, time_t when) {
        struct utimbuf times {when, when};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

    std::string recording;
};

TEST_F(ClipCache, CurrentCacheFileMakesTheClipAnalysed) {
    const std::vector<par> list = {{1, 5}, {2, 9}, {400, 400}};
    writeCache(list, 400 * 192 + 7);
    const auto clip = Clip::initWithFileUrl(recording);
    EXPECT_TRUE(clip->alreadyAnalyzed);
    EXPECT_EQ(clip->clipstatus, 1);
    EXPECT_EQ(clip->maxesAsVector, list);
    EXPECT_EQ(clip->numberOfMaxes, 3);
    EXPECT_EQ(clip->durationInFrames, 400u);
    EXPECT_EQ(clip->sizeOfFile, 0u);
    EXPECT_EQ(clip->maxesAsArray(), clip->maxesAsVector.data());
    EXPECT_EQ(clip->maxesAsParArray(), clip->maxesAsVector.data());
    EXPECT_EQ(clip->UUID, Clip::generateMD5(recording));
    EXPECT_GT(clip->FPS, 0);  // a sound-only file takes it from its audio track
}

TEST_F(ClipCache, DamagedOrStaleCacheIsAnalysedAgainAndRewritten) {
    const std::string cache = Clip::cacheFilePath(recording);
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"too short for its reserved block", [&] { std::ofstream(cache, std::ios::binary) << std::string(100, 'x'); }},
        {"shorter than its header", [&] { std::ofstream(cache, std::ios::binary) << "abc"; }},
        {"older than the recording",
         [&] {
             writeCache({{1, 1}, {2, 2}}, 384);
             setModificationTime(cache, 1000000000);
         }},
    };
    for (const auto& c : cases) {
        fs::remove(cache);
        c.spoil();
        const auto clip = Clip::initWithFileUrl(recording);
        EXPECT_FALSE(clip->alreadyAnalyzed) << c.what;
        EXPECT_EQ(clip->numberOfMaxes, 0) << c.what;

        std::ostream discard(nullptr);
        EXPECT_TRUE(analyseClipNow(clip, discard)) << c.what;
        EXPECT_GT(clip->numberOfMaxes, 100) << c.what;
        EXPECT_GT(clip->sizeOfFile, 0u);

        const auto again = Clip::initWithFileUrl(recording);
        EXPECT_TRUE(again->alreadyAnalyzed) << c.what;
        EXPECT_EQ(again->maxesAsVector, clip->maxesAsVector) << c.what;
        EXPECT_EQ(again->durationInFrames, clip->durationInFrames) << c.what;
    }
    int reported = 0;
    for (const std::string& line : capturedLines()) reported += line.rfind("cache file ", 0) == 0;
    EXPECT_EQ(reported, 3);
}

TEST_F(ClipCache, FileWithoutSoundStaysUnanalysedAndLeavesNoCache) {
    const std::string text = (work / "notes.txt").string();
    std::ofstream(text) << "no sound here\n";
    for (const std::string& path : {text, (work / "missing.wav").string(), work.string()}) {
        const auto clip = Clip::initWithFileUrl(path);
        std::ostream discard(nullptr);
        EXPECT_FALSE(analyseClipNow(clip, discard)) << path;
        EXPECT_EQ(clip->FPS, 0);
        EXPECT_EQ(clip->timeStamp, 0);
        EXPECT_FALSE(fs::exists(Clip::cacheFilePath(path))) << path;
    }
}

TEST_F(ClipCache, ComparisonAppendsOnlyMatchesAndLogsInSeconds) {
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    const auto movie = Clip::initWithFileUrl(place(scene.movie, "cam.mp4"));
    const auto decoy = Clip::initWithFileUrl(place(testing::decoyRecording(), "decoy.wav"));
    const auto audio = Clip::initWithFileUrl(recording);
    std::ostream discard(nullptr);
    for (const auto& clip : {movie, decoy, audio}) ASSERT_TRUE(analyseClipNow(clip, discard));

    // No strength stored: nothing matches.
    movie->compareToClip(audio, discard);
    EXPECT_TRUE(movie->matchedClips.empty());

    storeStrength(0.5);
    movie->compareToClip(decoy, discard);
    movie->compareToClip(audio, discard);
    ASSERT_EQ(movie->matchedClips.size(), 1u);
    EXPECT_EQ(movie->matchedClips[0].ClipObject, audio);
    EXPECT_NEAR(movie->matchedClips[0].offset, testing::trueOffsetFrames({6, 20}, {0, 40}), 1.0);
    EXPECT_TRUE(audio->matchedClips.empty());

    const std::string stars(89, '*');
    EXPECT_EQ(countLines("\n" + stars + "\n"), 3);
    bool shown = false;
    for (const std::string& line : capturedLines())
        shown |= line.rfind("comparing cam.mp4 with take 'one'.wav -> offset:6.000000 strength:", 0) == 0;
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace brindle::ext
