/*
 * Checks where the toolkit puts its per-user folders and files. The XDG variables for cache and
 * config point into a throwaway root before each test, so the user's own folders are not touched.
 * The lookups read the environment and user-dirs.dirs anew on each call, which lets a test change
 * either one midway and see the new answer.
 */
#include "user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using brindle::platform::privateTemporaryDirectory;

namespace {

class UserFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name holds only the process id, so tests run in one process share this path one
        // after another and each has to start by clearing it.
        root = fs::temp_directory_path() / ("brindle-folders-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        ::setenv("XDG_CACHE_HOME", (root / "cache dir").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(UserFoldersTest, TemporaryFolderIsCreatedPrivateAndEndsWithSlash) {
    auto folder = privateTemporaryDirectory();
    ASSERT_TRUE(folder.ok()) << folder.error();
    // The slash at the end is part of the result, so a file name can be appended directly. The
    // space in the cache folder's name has to come through unchanged.
    EXPECT_EQ(*folder, (root / "cache dir" / "ZP9Q2WX6HD.brindletools").string() + "/");
    struct stat info;
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(privateTemporaryDirectory().value(), *folder) << "a second call reuses the folder";
}

TEST_F(UserFoldersTest, WideOpenFolderIsMadePrivate) {
    const fs::path folder = root / "cache dir" / "ZP9Q2WX6HD.brindletools";
    // The folder exists with mode 0777 before the call, so setting the mode only on creation would
    // not be enough.
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    ASSERT_TRUE(privateTemporaryDirectory().ok());
    struct stat info;
    ::stat(folder.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(UserFoldersTest, FileInPlaceOfTheFolderIsRefused) {
    fs::create_directories(root / "cache dir");
    { std::FILE* f = std::fopen((root / "cache dir" / "ZP9Q2WX6HD.brindletools").c_str(), "w"); std::fclose(f); }
    auto folder = privateTemporaryDirectory();
    EXPECT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find("not a folder"), std::string::npos) << folder.error();
}

TEST_F(UserFoldersTest, SettingsFileFollowsXdgConfigHome) {
    EXPECT_EQ(brindle::platform::settingsFilePath(),
              (root / "config" / "ZP9Q2WX6HD.brindletools" / "settings.json").string());
}

TEST_F(UserFoldersTest, XdgBaseFoldersAreTheVariablesWhenAbsoluteElseBelowHome) {
    using brindle::platform::XdgBase;
    using brindle::platform::xdgBaseFolder;
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    // The home folder passed in is used only when the variable is unset or not absolute.
    EXPECT_EQ(xdgBaseFolder(XdgBase::config, "/home/u"), (root / "config").string());
    EXPECT_EQ(xdgBaseFolder(XdgBase::cache, "/home/u"), (root / "cache dir").string());
    EXPECT_EQ(xdgBaseFolder(XdgBase::data, "/home/u"), "/home/u/.local/share") << "a relative value is ignored";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(xdgBaseFolder(XdgBase::config, "/home/u"), "/home/u/.config");
    EXPECT_EQ(xdgBaseFolder(XdgBase::cache, "/home/u"), "/home/u/.cache");
    EXPECT_EQ(xdgBaseFolder(XdgBase::data, "/home/u"), "/home/u/.local/share");
}

TEST_F(UserFoldersTest, MoviesFolderIsTheLastComponentOfTheXdgVideosFolder) {
    const struct {
        const char* userDirs;  // nullptr: no user-dirs.dirs
        const char* name;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "Videos"},
        {"XDG_VIDEOS_DIR=\"/srv/media/Filme/\"\n", "Filme"},
        {"XDG_VIDEOS_DIR=\"$HOME/\"\n", "Movies"},  // the home folder itself
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "Movies"},
        {nullptr, "Movies"},
    };
    for (const auto& c : cases) {
        // Without this the last case, which writes no file, would still find the user-dirs.dirs of
        // the case before it.
        fs::remove_all(root / "config");
        if (c.userDirs != nullptr) {
            fs::create_directories(root / "config");
            std::ofstream(root / "config" / "user-dirs.dirs") << c.userDirs;
        }
        // The slash at the end is ignored, so /srv/media/Filme/ gives Filme. Without a usable
        // videos entry the name is Movies.
        EXPECT_EQ(brindle::platform::moviesFolderName(), c.name) << (c.userDirs ? c.userDirs : "none");
    }
}

}  // namespace
