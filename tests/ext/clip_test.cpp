/*
 * Checks when a clip accepts the landmark list in its cache file, when it refuses it and how a new
 * analysis replaces it, and then how two clips are compared. Clip::initWithFileUrl looks for the
 * cache file of a path and sets alreadyAnalyzed if the file serves; analyseClipNow makes the list
 * and writes the cache file. Loading the same path a second time therefore shows what was stored.
 * The tests share the fixture's one recording, and they either write its cache file by hand or
 * spoil one that an analysis made.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "audio_extraction.h"
#include "cache_file.h"
#include "cache_identity.h"
#include "clip.h"
#include "clip_analysis.h"
#include "ext_fixture.h"
#include "pcm_chunking.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using testing::ExtTest;

// A clip's UUID is this digest of its path, so a change in the case of the letters or in the text
// that is hashed would give each clip another UUID.
TEST(ClipName, MediaPathNameIsTheUpperCaseMd5OfThePath) {
    EXPECT_EQ(Clip::generateMD5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Clip::generateMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

class ClipCache : public ExtTest {
protected:
    void SetUp() override {
        ExtTest::SetUp();
        // The spaces and quotes in the name take part in the tests on purpose, since cache paths
        // and log lines are derived from the path.
        recording = place(testing::sceneFiles({6, 20}, {0, 40}).recording, "take 'one'.wav");
    }

    // Stores any list with a reserved block made from the recording as it is now. The entry thus
    // names the right source file, and whether it is accepted depends on the list and the sample
    // count. The recording must exist, as its identity is dereferenced unchecked.
    void writeCache(const std::vector<fingerprint::par>& list, uint64_t samples) {
        const std::string reserved = reservedBlockFor(*mediaIdentityOf(recording), list, samples);
        ASSERT_TRUE(fingerprint::writeMatrixWithMetadata(Clip::cacheFilePath(recording).c_str(), list,
                                                         reserved.data(), reserved.size(), samples));
    }

    std::string recording;
};

TEST_F(ClipCache, CurrentCacheFileMakesTheClipAnalysed) {
    // The last record is the sentinel and is counted in numberOfMaxes. The sample count is 400 *
    // 192 + 7 = 76807, and the 7 samples that do not fill a frame are left out of the 400 frames
    // of the duration.
    const std::vector<fingerprint::par> list = {{1, 5}, {2, 9}, {400, 400}};
    writeCache(list, 400 * 192 + 7);
    const auto clip = Clip::initWithFileUrl(recording);
    EXPECT_TRUE(clip->alreadyAnalyzed);
    EXPECT_EQ(clip->clipstatus, 1);
    EXPECT_EQ(clip->maxesAsVector, list);
    EXPECT_EQ(clip->numberOfMaxes, 3);
    EXPECT_EQ(clip->durationInFrames, 400u);
    // The size is not restored from the cache; after an analysis it is above zero.
    EXPECT_EQ(clip->sizeOfFile, 0u);
    // Both accessors point into the vector's own storage, so a pointer from them is valid only
    // until the vector is reallocated or the clip is gone.
    EXPECT_EQ(clip->maxesAsArray(), clip->maxesAsVector.data());
    EXPECT_EQ(clip->maxesAsParArray(), clip->maxesAsVector.data());
    EXPECT_EQ(clip->UUID, Clip::generateMD5(recording));
    EXPECT_GT(clip->FPS, 0);  // a sound-only file takes it from its audio track
}

// Writes `bytes` at `offset` of an existing file, or appends them at -1.
void patch(const std::string& path, long offset, const std::string& bytes) {
    // Opening for both reading and writing keeps the existing content; opening for writing alone
    // would empty the file first.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (offset < 0) {
        file.seekp(0, std::ios::end);
    } else {
        file.seekp(offset);
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets the modification time to the nanosecond, as cp -p and rsync -t do.
void setModified(const std::string& path, const struct timespec& when) {
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct timespec modifiedTime(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

TEST_F(ClipCache, DamagedForeignOrStaleCacheIsAnalysedAgainAndRewritten) {
    const std::string cache = Clip::cacheFilePath(recording);
    const std::string decoy = place(testing::decoyRecording(), "decoy.wav");
    std::ostream discard(nullptr);
    ASSERT_TRUE(analyseClipNow(Clip::initWithFileUrl(recording), discard));
    ASSERT_TRUE(analyseClipNow(Clip::initWithFileUrl(decoy), discard));
    const std::vector<fingerprint::par> good = Clip::initWithFileUrl(recording)->maxesAsVector;
    const auto cacheSize = static_cast<long>(fs::file_size(cache));
    // Intact copies outside the cache, from which each case starts again. Without them one case's
    // damage, or the entry rewritten after it, would carry over into the next.
    const fs::path pristineCache = work / "pristine.BRDATA";
    const fs::path pristineRecording = work / "pristine.wav";
    fs::copy_file(cache, pristineCache);
    fs::copy_file(recording, pristineRecording);
    const struct timespec recorded = modifiedTime(recording);

    // The offsets follow the layout of the file: the record count at byte 0, the sample count at
    // byte 16 and records of 16 bytes from byte 24 on. So 24 + 16 * 10 = 184 is the start of the
    // eleventh record.
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"too short for its reserved block", [&] { std::ofstream(cache, std::ios::binary) << std::string(100, 'x'); }},
        {"shorter than its header", [&] { std::ofstream(cache, std::ios::binary) << "abc"; }},
        {"cut by one record", [&] { fs::resize_file(cache, cacheSize - 16); }},
        {"cut in half", [&] { fs::resize_file(cache, cacheSize / 2); }},
        {"grown by 16 zero bytes", [&] { patch(cache, -1, std::string(16, '\0')); }},
        {"grown by 64 KiB of zeros", [&] { patch(cache, -1, std::string(65536, '\0')); }},
        {"record count zeroed", [&] { patch(cache, 0, std::string(8, '\0')); }},
        {"sample count zeroed", [&] { patch(cache, 16, std::string(8, '\0')); }},
        {"a landmark changed", [&] { patch(cache, 24 + 16 * 10, "\x7f"); }},
        {"written before files said where they came from",
         [&] { patch(cache, cacheSize - 400, std::string(100 * 4, 't')); }},
        {"another file's cache copied over",
         [&] { fs::copy_file(Clip::cacheFilePath(decoy), cache, fs::copy_options::overwrite_existing); }},
        {"another recording copied over with an older date (cp -p)",
         [&] {
             fs::copy_file(decoy, recording, fs::copy_options::overwrite_existing);
             // The date lies long before the cache file's, so asking whether the recording is
             // newer than its cache would not notice the exchange.
             setModified(recording, {1000000000, 0});
         }},
        {"content changed, size and date to the nanosecond kept",
         [&] {
             // Two bytes in the middle are overwritten and the date is put back, so neither size
             // nor date gives the change away.
             patch(recording, static_cast<long>(fs::file_size(recording) / 2), "\x55\xaa");
             setModified(recording, recorded);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(pristineCache, cache, fs::copy_options::overwrite_existing);
        fs::copy_file(pristineRecording, recording, fs::copy_options::overwrite_existing);
        // Must follow the copy, which gives the file a new date. The assertion after it shows that
        // a refusal further down comes from the spoiling, not from restoring the files.
        setModified(recording, recorded);
        ASSERT_TRUE(Clip::initWithFileUrl(recording)->alreadyAnalyzed) << "the intact entry serves";
        // Drops the lines logged so far, so that the count below covers the loading of the spoiled
        // entry alone.
        forgetLines();

        c.spoil();
        const auto clip = Clip::initWithFileUrl(recording);
        EXPECT_FALSE(clip->alreadyAnalyzed);
        EXPECT_EQ(clip->numberOfMaxes, 0);
        int said = 0;
        // rfind with position 0 tests for a prefix only, and each matching line adds one.
        for (const std::string& line : capturedLines()) said += line.rfind("cache file " + cache, 0) == 0;
        EXPECT_EQ(said, 1) << "said once, and why";

        EXPECT_TRUE(analyseClipNow(clip, discard));
        EXPECT_GT(clip->numberOfMaxes, 100);
        EXPECT_GT(clip->sizeOfFile, 0u);
        const auto again = Clip::initWithFileUrl(recording);
        EXPECT_TRUE(again->alreadyAnalyzed) << "the rewritten entry serves";
        EXPECT_EQ(again->maxesAsVector, clip->maxesAsVector);
        EXPECT_EQ(again->durationInFrames, clip->durationInFrames);
    }
    // The recording copied over is fingerprinted as itself, not as the old one.
    fs::copy_file(decoy, recording, fs::copy_options::overwrite_existing);
    setModified(recording, {1000000000, 0});
    const auto copied = Clip::initWithFileUrl(recording);
    ASSERT_TRUE(analyseClipNow(copied, discard));
    EXPECT_EQ(copied->maxesAsVector, Clip::initWithFileUrl(decoy)->maxesAsVector);
    EXPECT_NE(copied->maxesAsVector, good);
}

// The list made while the extraction writes the sound is the list of the WAV
// file it writes, for a recording and for a movie's AAC sound; the
// recording's list is also pinned by a digest taken before the list was made
// in memory (it changes when the scene's signal or FFmpeg's resampler does).
TEST_F(ClipCache, ListMadeWhileTheSoundIsWrittenIsTheListOfItsWavFile) {
    const std::string movie = place(testing::sceneFiles({6, 20}, {0, 40}).movie, "take.mp4");
    for (const std::string& path : {recording, movie}) {
        SCOPED_TRACE(path);
        std::ostringstream lines;
        const auto clip = Clip::initWithFileUrl(path);
        ASSERT_TRUE(analyseClipNow(clip, lines));
        EXPECT_FALSE(fs::exists(media::temporaryWavPath(path)));

        const std::string wav = (root / "written.wav").string();
        // Both rounds write to this one path, so the WAV file of the first must be gone before the
        // second.
        fs::remove(wav);
        ASSERT_TRUE(media::extractAudioToWav(path, wav).ok());
        std::ifstream in(wav, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Skips the 44 bytes of the WAV header and takes the rest as 16-bit samples, two bytes
        // each.
        std::vector<int16_t> samples((bytes.size() - 44) / 2);
        std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
        // The lists are compared record by record for equality, so this decay and the constants
        // passed below have to stay equal to those the analysis uses.
        const float decay = static_cast<float>(static_cast<double>(kThresholdDecayParameter / -1000.0f) + 0.994);
        uint64_t count = 0;
        std::ostringstream fileLines;
        const std::vector<fingerprint::par> fromFile =
            fingerprint::proccessWavDataPAR(samples.data(), samples.size(), decay, 80000, &count, 31.0f, 63.0f,
                                            fileLines);
        EXPECT_EQ(clip->maxesAsVector, fromFile);
        EXPECT_EQ(lines.str(), fileLines.str());
        EXPECT_EQ(Clip::initWithFileUrl(path)->maxesAsVector, fromFile) << "the cache file holds it";
        if (path == recording) {
            uint64_t digest = 14695981039346656037ull;  // FNV-1a of the records' bytes
            const auto* record = reinterpret_cast<const unsigned char*>(clip->maxesAsVector.data());
            for (size_t i = 0; i < clip->maxesAsVector.size() * sizeof(fingerprint::par); ++i) {
                // The product wraps around at 64 bits, which the hash relies on. The bytes are
                // hashed as they lie in memory, so the layout of par matters as well as its
                // values.
                digest = (digest ^ record[i]) * 1099511628211ull;
            }
            EXPECT_EQ(clip->maxesAsVector.size(), 2705u);
            EXPECT_EQ(digest, 0xe34c97705eb0e7b2ull);
        }
    }
}

TEST_F(ClipCache, ImplausibleListForTheFileIsNotTrusted) {
    // Entries that say they were made from this file, with a list that
    // cannot have come from its 40 s of sound.
    const uint64_t fortySeconds = 40 * 8000;
    // Forty seconds are 320000 samples, or 1666 whole frames of 192, so a landmark at 5000 lies
    // beyond the end. The third list agrees with its own sample count and is refused only because
    // the recording is not an hour long.
    const struct {
        const char* what;
        std::vector<fingerprint::par> list;
        uint64_t samples;
    } cases[] = {
        {"no sentinel", {{1, 5}, {2, 9}}, fortySeconds},
        {"a landmark past the end", {{1, 5}, {5000, 9}, fingerprint::sentinelFor(fortySeconds)}, fortySeconds},
        {"an hour of samples", {{1, 5}, fingerprint::sentinelFor(3600 * 8000)}, 3600 * 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeCache(c.list, c.samples);
        EXPECT_FALSE(Clip::initWithFileUrl(recording)->alreadyAnalyzed);
    }
    // The counterpart: the same helper with a fitting sentinel is accepted, so the refusals above
    // are due to the lists.
    writeCache({{1, 5}, fingerprint::sentinelFor(fortySeconds)}, fortySeconds);
    EXPECT_TRUE(Clip::initWithFileUrl(recording)->alreadyAnalyzed) << "a plausible one serves";
}

TEST_F(ClipCache, FileWithoutSoundStaysUnanalysedAndLeavesNoCache) {
    const std::string text = (work / "notes.txt").string();
    std::ofstream(text) << "no sound here\n";
    // A file without sound, a path where nothing exists and a folder all have to fail in the same
    // way.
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
    // The decoy was compared first, so the single match shows that a failed comparison appends
    // nothing. The match is stored in the clip whose method is called; the other clip's list stays
    // empty.
    movie->compareToClip(audio, discard);
    ASSERT_EQ(movie->matchedClips.size(), 1u);
    EXPECT_EQ(movie->matchedClips[0].ClipObject, audio);
    // The offset is in frames of 192 samples at 8000 per second, or 24 ms: 6 s are 250 frames. The
    // log line checked below gives the same offset in seconds.
    EXPECT_NEAR(movie->matchedClips[0].offset, testing::trueOffsetFrames({6, 20}, {0, 40}), 1.0);
    EXPECT_TRUE(audio->matchedClips.empty());

    const std::string stars(89, '*');
    // One line of stars for each of the three comparisons, including the one made without a
    // strength.
    EXPECT_EQ(countLines("\n" + stars + "\n"), 3);
    bool shown = false;
    for (const std::string& line : capturedLines())
        shown |= line.rfind("comparing cam.mp4 with take 'one'.wav -> offset:6.000000 strength:", 0) == 0;
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace brindle::ext
