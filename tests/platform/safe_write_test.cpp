/*
 * Checks the safe file writer and the helpers around it on real files below the system's temporary
 * directory. A test writes into its own empty root, then reads back the content, the mode bits and
 * the number of entries, so that a leftover temporary file shows up as well as a wrong result. The
 * definitions of renameat2 and link take the place of the C library's and fail with the errno held
 * in two globals, which sends the rename helper down its fallback paths. TearDown puts these
 * globals back to zero, so a simulated failure ends with its test.
 */
#include "safe_write.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_io.h"

namespace fs = std::filesystem;

// File systems without RENAME_NOREPLACE (or without hard links) are simulated
// by failing these two calls as such a file system would; the toolkit's own
// calls reach these definitions instead of the C library's.
namespace {
int renameat2Fails = 0;  // errno to fail with, 0 for the real call
int linkFails = 0;
// Both functions count here, so a single rename that falls back from renameat2 to link adds two.
int simulatedFailures = 0;  // how often a simulated failure was given
}  // namespace

// The dynamic linker looks in the program before the C library, so calls by this name end up here.
// Linkage, parameters and noexcept have to match the C library's declaration.
extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath,
                         unsigned int flags) noexcept {
    if (renameat2Fails != 0) {
        ++simulatedFailures;
        errno = renameat2Fails;
        return -1;
    }
    using Real = int (*)(int, const char*, int, const char*, unsigned int);
    // RTLD_NEXT finds the definition that comes after this one in the search order. Calling
    // renameat2 by name would only call this function again.
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
    return real(oldDir, oldPath, newDir, newPath, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
    if (linkFails != 0) {
        ++simulatedFailures;
        errno = linkFails;
        return -1;
    }
    using Real = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "link"));
    return real(from, to);
}

namespace brindle::platform {
namespace {

// replace has no default, so a call has to say whether an existing file may be overwritten.
SafeWriteOptions options(bool replace, mode_t mode = 0600, bool keepMode = false) {
    SafeWriteOptions chosen;
    chosen.replace = replace;
    chosen.mode = mode;
    chosen.keepMode = keepMode;
    return chosen;
}

class SafeWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterised test has a slash in its name, as in NeverReplacesWithoutTheFlag/0, so
        // the root can be two folders deep and needs create_directories.
        root = fs::temp_directory_path() /
               ("brindle-safe-write-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a root left by an earlier run may have the same name.
        // Removing a missing path is not an error.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // Runs after a failed ASSERT too, because that only returns from the test body.
    void TearDown() override {
        renameat2Fails = 0;
        linkFails = 0;
        simulatedFailures = 0;
        fs::remove_all(root);
    }

    // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
    // with the expected text.
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    // The zeroed struct makes a failed stat give mode 0 instead of stray memory. The mask drops
    // the file type and keeps the permission, set-id and sticky bits.
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
    // Nothing but the given names in the folder: no temporary file stayed.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(root), {})); }

    fs::path root;
};

TEST_F(SafeWriteTest, WritesTheWholeContentPrivately) {
    const fs::path file = root / "notes.json";
    // The pieces are joined in order with nothing between them, and with no options given the mode
    // is 0600.
    ASSERT_TRUE(writeFileSafely(file, {"{\"a\":", "1}\n"}).ok());
    EXPECT_EQ(read(file), "{\"a\":1}\n");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeWriteTest, ReplacesAnExistingFileAndKeepsItsModeWhenAsked) {
    const fs::path file = root / "uca.xml";
    put(file, "old");
    ::chmod(file.c_str(), 0640);
    // With keepMode the 0640 of the existing file wins over the 0644 passed in; the next write
    // leaves keepMode off and gets 0644.
    ASSERT_TRUE(writeFileSafely(file, {"new"}, options(true, 0644, true)).ok());
    EXPECT_EQ(read(file), "new");
    EXPECT_EQ(modeOf(file), 0640u);
    ASSERT_TRUE(writeFileSafely(file, {"newer"}, options(true, 0644)).ok());
    EXPECT_EQ(modeOf(file), 0644u);
}

TEST_F(SafeWriteTest, ALinkStaysALinkAndItsTargetIsWritten) {
    fs::create_directories(root / "dotfiles");
    put(root / "dotfiles" / "settings.json", "old");
    // The link text is relative, so it has to be resolved from the folder of the link, not from
    // the working directory.
    fs::create_symlink("dotfiles/settings.json", root / "settings.json");
    ASSERT_TRUE(writeFileSafely(root / "settings.json", {"new"}).ok());
    EXPECT_TRUE(fs::is_symlink(root / "settings.json"));
    EXPECT_EQ(read(root / "dotfiles" / "settings.json"), "new");

    // A dangling link names the file to create.
    fs::create_symlink(root / "dotfiles" / "later.json", root / "later.json");
    ASSERT_TRUE(writeFileSafely(root / "later.json", {"made"}).ok());
    EXPECT_TRUE(fs::is_symlink(root / "later.json"));
    EXPECT_EQ(read(root / "dotfiles" / "later.json"), "made");
}

TEST_F(SafeWriteTest, WithoutReplacingAnExistingFileIsLeftAsItIs) {
    const fs::path file = root / "take_AUDIO_REPLACED_.MOV";
    put(file, "the user's");
    const Status written = writeFileSafely(file, {"ours"}, options(false));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "cannot write " + file.string() + ": File exists");
    EXPECT_EQ(read(file), "the user's");
    EXPECT_EQ(entries(), 1u) << "the temporary file is removed";

    // The same options succeed on a free name, so it is the existing file that caused the refusal
    // above.
    ASSERT_TRUE(writeFileSafely(root / "free", {"ours"}, options(false)).ok());
    EXPECT_EQ(read(root / "free"), "ours");
}

TEST_F(SafeWriteTest, FailuresNameTheFileAndTheCause) {
    const fs::path file = root / "missing folder" / "settings.json";
    // The writer does not make missing parent folders; it already fails at the temporary file,
    // which goes in the same folder as the target.
    const Status written = writeFileSafely(file, {"x"});
    EXPECT_EQ(written.error(),
              "cannot create a temporary file beside " + file.string() + ": No such file or directory");

    fs::create_directories(root / "a folder");
    EXPECT_EQ(writeFileSafely(root / "a folder", {"x"}).error(), "not a regular file: " + (root / "a folder").string());

    EXPECT_EQ(errnoText("cannot read", "/x/y", EACCES), "cannot read /x/y: Permission denied");
}

class RenameFallbackTest : public SafeWriteTest, public ::testing::WithParamInterface<bool> {};

// true: no RENAME_NOREPLACE but hard links; false: neither (FAT on some drivers).
TEST_P(RenameFallbackTest, NeverReplacesWithoutTheFlag) {
    // EINVAL is what the kernel answers when a file system does not know the rename flag, and
    // EPERM is its answer where hard links are not supported.
    renameat2Fails = EINVAL;
    if (!GetParam()) linkFails = EPERM;
    put(root / "a", "a");
    put(root / "b", "b");
    EXPECT_FALSE(renameWithoutReplacing(root / "a", root / "b"));
    // The helper gives its cause through errno, so this is checked before other file calls can
    // change it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read(root / "a"), "a");
    EXPECT_EQ(read(root / "b"), "b");

    ASSERT_TRUE(renameWithoutReplacing(root / "a", root / "c"));
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_EQ(read(root / "c"), "a");

    const fs::path output = root / "movie.MOV";
    ASSERT_TRUE(writeFileSafely(output, {"movie"}, options(false)).ok());
    EXPECT_FALSE(writeFileSafely(output, {"other"}, options(false)).ok());
    EXPECT_EQ(read(output), "movie");
    EXPECT_EQ(entries(), 3u) << "b, c and the movie; no temporary file or placeholder stays";
    // Four renames are tried: a to b, a to c, and one for each write. Each fails once in
    // renameat2, which makes 4; when links fail too, each also fails once in link, which makes 8.
    EXPECT_EQ(simulatedFailures, GetParam() ? 4 : 8) << "every rename met the file system simulated";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RenameFallbackTest, ::testing::Bool());

TEST_F(SafeWriteTest, APendingFileIsRemovedUnlessRenamed) {
    std::string temporary;
    {
        // The block ends the life of the object while the test goes on, so the check after it sees
        // what the destructor did.
        PendingFile file;
        ASSERT_TRUE(file.createBeside((root / "x").string()));
        temporary = file.path();
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(temporary.rfind((root / "x.").string(), 0), 0u) << temporary;
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_FALSE(fs::exists(temporary));
    {
        PendingFile file;
        ASSERT_TRUE(file.create((root / ".part-").string(), ".tmp"));
        ASSERT_TRUE(writeAll(file.fd(), "kept", 4));
        // The order matters: the data is flushed and the descriptor closed before the file gets
        // its final name. After the rename the destructor must leave the file alone.
        ASSERT_TRUE(file.flush() && file.close());
        ASSERT_TRUE(file.renameTo(root / "kept", false));
    }
    EXPECT_EQ(read(root / "kept"), "kept");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeWriteTest, FoldersAreMadeWithTheirModeAndFilesReadWhole) {
    const fs::path deep = root / "a" / "b" / "c";
    ASSERT_TRUE(makeFolders(deep, 0700).ok());
    EXPECT_TRUE(fs::is_directory(deep));
    // The mode is checked on the topmost new folder, so it has to reach the parents made on the
    // way and not just the last one.
    EXPECT_EQ(modeOf(root / "a"), 0700u);
    EXPECT_TRUE(makeFolders(deep.string() + "/").ok()) << "an existing folder is fine";

    put(root / "file", "text");
    EXPECT_EQ(makeFolders(root / "file").error(), "not a folder: " + (root / "file").string());
    EXPECT_EQ(makeFolders(root / "file" / "sub").error(),
              "cannot create the folder " + (root / "file" / "sub").string() + ": Not a directory");

    const Result<FileText> text = readWholeFile(root / "file");
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(text->exists);
    EXPECT_EQ(text->text, "text");
    // A missing file is a success with exists false, which lets a caller tell it from a file that
    // cannot be read, such as the folder below.
    const Result<FileText> none = readWholeFile(root / "none");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->exists);
    EXPECT_EQ(readWholeFile(root / "a").error(), "cannot read " + (root / "a").string() + ": Is a directory");
}

}  // namespace
}  // namespace brindle::platform
