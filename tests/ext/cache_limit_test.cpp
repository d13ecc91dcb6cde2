// The cache of analyses kept within its limit: least recently used entries
// go first, entries a job still needs stay, and clearing empties the rest.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "audio_extraction.h"
#include "cache_limit.h"
#include "clip_analysis.h"
#include "composition_export.h"
#include "ext_fixture.h"
#include "finder_sync.h"
#include "settings_suite.h"
#include "temporary_files.h"
#include "user_folders.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using testing::ExtTest;

// The sizes add up to 1000. At 999, dropping OLD leaves 600, which also meets a limit of exactly
// 600; at 599 MIDDLE has to follow and 400 remains. At 0 the 300 of the entry in use are left.
TEST(CacheLimit, DropsTheLeastRecentlyUsedUntilTheRestFits) {
    // The third value is the size, the fourth the time of last use, smaller meaning longer ago,
    // and the last marks an entry in use. By time alone OLDEST_BUT_IN_USE would go first.
    const std::vector<CacheEntry> entries = {
        {"OLD", {}, 400, 10, false},
        {"OLDEST_BUT_IN_USE", {}, 300, 5, true},
        {"MIDDLE", {}, 200, 20, false},
        {"NEWEST", {}, 100, 30, false},
    };
    struct Case {
        uint64_t limit;
        std::vector<std::string> dropped;
    } cases[] = {
        {1000, {}},
        {999, {"OLD"}},
        {600, {"OLD"}},
        {599, {"OLD", "MIDDLE"}},
        // What a job still needs stays, even beyond the limit.
        {0, {"OLD", "MIDDLE", "NEWEST"}},
    };
    for (const Case& c : cases) EXPECT_EQ(entriesToDrop(entries, c.limit), c.dropped) << "limit " << c.limit;
}

class CacheFolder : public ExtTest {
protected:
    void SetUp() override {
        ExtTest::SetUp();
        // Names are appended to this string without a separator, so it has to end in one.
        folder = platform::privateTemporaryDirectory().value();
        ASSERT_FALSE(folder.empty());
    }

    // A file of `bytes` bytes in the cache folder, last used `age` seconds ago.
    std::string file(const std::string& name, size_t bytes, int age) {
        const std::string path = folder + name;
        // The stream is a temporary that closes at the end of this statement. The dates are set
        // afterwards, because a later write would move them to the present.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        const timespec when{std::time(nullptr) - age, 0};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }

    void setLimit(double megabytes) {
        ASSERT_TRUE(settings::SettingsSuite().setDouble(megabytes, settings::kCacheLimitKey).ok());
    }

    std::string folder;
};

const std::string kA(32, 'A'), kB(32, 'B'), kC(32, 'C'), kD(32, 'D'), kE(32, 'E');

TEST_F(CacheFolder, KeepsWithinTheLimitAndNeverTakesWhatAJobStillNeeds) {
    const std::string oldest = file(kA + ".BRDATA", 4000, 4000);
    const std::string oldWav = file(kA + ".WAV", 2000, 4000);  // left with its entry
    const std::string older = file(kB + ".BRDATA", 4000, 3000);
    const std::string newer = file(kC + ".BRDATA", 4000, 100);
    // Sound just extracted, waiting for its fingerprinting, and a cache file
    // another job is writing: in use, however old the entry's other files.
    const std::string waiting = file(kD + ".WAV", 3000, 10);
    const std::string beingReplaced = file(kE + ".BRDATA", 1000, 5000);
    std::string writing;
    int slot = -1;
    // The new file is empty and adds nothing to the sizes, but its name starts with that of kE's
    // cache file. While it is being written the entry counts as in use, though at 5000 s it is the
    // oldest of the five.
    const int held = platform::createTemporaryFile(folder + kE + ".BRDATA.", "", &writing, &slot);
    ASSERT_GE(held, 0);
    const std::string notOurs = file("notes.txt", 50000, 9000);

    setLimit(0.011);  // 11 kB of the 18 kB
    // The five entries hold 6000, 4000, 4000, 3000 and 1000 bytes; notes.txt is not counted.
    // Removing kA with both its files leaves 12000, still over 11000, and removing kB leaves 8000.
    const CacheRemoval removal = keepCacheWithinLimit();
    EXPECT_EQ(removal.entries, 2u);
    EXPECT_EQ(removal.bytes, 10000u);
    for (const std::string& gone : {oldest, oldWav, older}) EXPECT_FALSE(fs::exists(gone)) << gone;
    for (const std::string& kept : {newer, waiting, beingReplaced, writing, notOurs})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(measureCache().bytes, 8000u);

    // Clearing disregards the limit but not the jobs: kC goes, while kD and kE stay and are the
    // two entries measured below.
    const CacheRemoval cleared = clearCache();
    EXPECT_EQ(cleared.entries, 1u);
    EXPECT_FALSE(fs::exists(newer));
    for (const std::string& kept : {waiting, beingReplaced, writing, notOurs}) EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(measureCache().entries, 2u);
    ::close(held);
    platform::untrackTemporaryFile(slot);
}

class CacheAfterJobs : public ExtTest {
protected:
    void SetUp() override {
        ExtTest::SetUp();
        const auto scene = testing::sceneFiles({6, 20}, {0, 40});
        movie = place(scene.movie, "take 1.mp4");
        recording = place(scene.recording, "rec.wav");
        decoy = place(testing::decoyRecording(), "decoy.wav");
        storeEmptyLocationList();
        storeStrength(0.5);
    }

    // Waits for the job to end, so that the cache can be measured right after. A failed assertion
    // here leaves only this helper, not the test that called it.
    void runJob(const std::vector<std::string>& selection) {
        FinderSync finderSync;
        auto job = finderSync.sampleAction(kTitleReplace, work.string(), selection);
        ASSERT_TRUE(job);
        job->waitUntilFinished();
    }

    bool cached(const std::string& path) { return fs::exists(Clip::cacheFilePath(path)); }

    std::string movie, recording, decoy;
};

TEST_F(CacheAfterJobs, AJobThatWouldOverfillTheCacheLeavesItWithinItsLimit) {
    runJob({movie, recording, decoy});
    const CacheSize full = measureCache();
    ASSERT_EQ(full.entries, 3u);
    EXPECT_EQ(clearCache().entries, 3u);
    EXPECT_EQ(measureCache().entries, 0u);

    // Two thirds of what the three analyses took, so the same job cannot keep all of them. At
    // least one must remain: emptying the whole cache would not pass.
    const uint64_t limit = full.bytes * 2 / 3;
    ASSERT_TRUE(settings::SettingsSuite().setDouble(limit / 1e6, settings::kCacheLimitKey).ok());
    runJob({movie, recording, decoy});
    const CacheSize after = measureCache();
    EXPECT_LE(after.bytes, limit);
    EXPECT_GE(after.entries, 1u);
}

TEST_F(CacheAfterJobs, UsingAnAnalysisKeepsItLongest) {
    std::ostream discard(nullptr);
    ASSERT_TRUE(analyseClipNow(Clip::initWithFileUrl(recording), discard));
    ASSERT_TRUE(analyseClipNow(Clip::initWithFileUrl(decoy), discard));
    // The recording's analysis was made first, and used since.
    const std::string recordingCache = Clip::cacheFilePath(recording);
    // Puts the recording's analysis a minute back, so by date it would go before the decoy's.
    // Loading it through initWithFileUrl below has to renew that date.
    const timespec earlier{std::time(nullptr) - 60, 0};
    const timespec times[2] = {earlier, earlier};
    ASSERT_EQ(::utimensat(AT_FDCWD, recordingCache.c_str(), times, 0), 0);
    ASSERT_TRUE(Clip::initWithFileUrl(recording)->alreadyAnalyzed);

    struct stat info {};
    ASSERT_EQ(::stat(recordingCache.c_str(), &info), 0);
    // One byte more than the recording's cache file takes, so the two analyses cannot both stay
    // and the order of use decides.
    ASSERT_TRUE(settings::SettingsSuite()
                    .setDouble(static_cast<double>(info.st_size + 1) / 1e6, settings::kCacheLimitKey)
                    .ok());
    keepCacheWithinLimit();
    EXPECT_TRUE(cached(recording));
    EXPECT_FALSE(cached(decoy));
}

}  // namespace
}  // namespace brindle::ext
