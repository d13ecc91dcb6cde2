// A cache folder that is full or cannot be written is reported with its
// cause and fails the job; a fingerprint that cannot be cached is used all
// the same, and the summary says so.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "clip.h"
#include "ext_fixture.h"
#include "user_folders.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;

// A small file system of its own for the cache folder (mounting needs root).
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& where, const char* options) : where_(where) {
        fs::create_directories(where);
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() {
        return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    fs::path where_;
    bool mounted_ = false;
};

class CacheFolderTest : public testing::ExtTest {
protected:
    void SetUp() override {
        ExtTest::SetUp();
        approve(work.string());
        storeStrength(0.5);
        const auto scene = testing::sceneFiles({6, 20}, {0, 40});
        movie = place(scene.movie, "take.mp4");
        recording = place(scene.recording, "rec.wav");
    }
    std::string movie, recording;
};

TEST_F(CacheFolderTest, FullOrReadOnlyFolderFailsTheJobWithItsCause) {
    const struct {
        const char* what;
        bool readOnly;
        const char* cause;
    } cases[] = {
        {"full", false, "is full (No space left on device)"},
        {"read-only", true, "cannot be written (Read-only file system)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path cacheHome = root / (std::string("cache-") + c.what);
        // 64 KiB: room for the folder, not for a WAV file of 40 s.
        SmallFileSystem small(cacheHome, "size=64k,mode=0700");
        if (!small.mounted()) GTEST_SKIP() << "mounting a file system needs root";
        ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        const std::string folder = platform::privateTemporaryDirectory().value();
        ASSERT_FALSE(folder.empty());
        if (c.readOnly) {
            ASSERT_TRUE(small.makeReadOnly());
        }

        const auto result = testing::runDubext({"sync", "--", movie, recording});
        EXPECT_EQ(result.status, 1) << "a failure, not a quiet \"no match\"";
        for (const std::string file : {"take.mp4", "rec.wav"}) {
            EXPECT_NE(result.out.find(file + ": could not be analysed: the cache folder "), std::string::npos)
                << result.out;
        }
        EXPECT_NE(result.out.find(c.cause), std::string::npos) << result.out;
        EXPECT_TRUE(fs::is_empty(folder)) << "no partial file stays";
    }
}

TEST_F(CacheFolderTest, UncachableFingerprintIsUsedAndSaidSo) {
    // Something that is not a cache file where the recording's would go.
    fs::create_directories(Clip::cacheFilePath(recording));
    const auto result = testing::runDubext({"sync", "--", movie, recording});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(fs::exists(work / "take_AUDIO_REPLACED_.MOV")) << result.out;
    EXPECT_NE(result.out.find("rec.wav: analysed, but not cached for next time: the cache folder"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(fs::is_directory(Clip::cacheFilePath(recording))) << "left as it was";
}

}  // namespace
}  // namespace brindle::ext
