// A settings file the user (or anything else) put in place must never hang
// or crash either program: damage gives a message, and the tool goes on.
#include "settings_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "approved_locations.h"
#include "settings_fixture.h"
#include "settings_suite.h"

namespace fs = std::filesystem;
using brindle::settings::FileLock;
using brindle::settings::kApprovedLocationsKey;
using brindle::settings::kMaximumSettingsBytes;
using brindle::settings::kStrengthKey;
using brindle::settings::SettingsSuite;

namespace {

// Adds two ways to see what became of a damaged file: the copies set aside next to the settings,
// and the messages that were logged.
class SettingsFileTest : public SettingsHome {
protected:
    // The settings folder has to exist, because the directory iterator throws when it cannot open
    // it.
    std::vector<fs::path> keptAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(settingsFile().parent_path())) {
            // A match at position 0 is a prefix test; what follows the prefix differs from file to
            // file and is not checked.
            if (entry.path().filename().string().rfind("settings.json.damaged-", 0) == 0) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    bool logged(const std::string& words) {
        for (const auto& line : capturedLines()) {
            if (line.find(words) != std::string::npos) return true;
        }
        return false;
    }
};

// nested(2) gives [[0]]: depth counts the brackets on each side, and inner is the value in the
// middle.
std::string nested(size_t depth, const std::string& inner = "0") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST_F(SettingsFileTest, ContentBeyondTheLimitsIsMovedAsideWithAMessage) {
    // The root object is the first level.
    const std::string bigList = [] {
        // The loop stops at the first length over the limit, and the last element closes the list
        // without a trailing comma. The text is therefore valid JSON, and its size is the only
        // reason to refuse it.
        std::string text = "{\"urlsasdata\": [";
        while (text.size() <= kMaximumSettingsBytes) text += "\"/media/card/a/long/folder\",";
        return text + "\"/x\"]}";
    }();
    // Together with the root object, 63 lists under a key make 64 levels and are accepted, while
    // 64 lists make 65 and are refused. The far deeper texts could exhaust the stack of a parser
    // that calls itself for each level.
    const struct {
        const char* name;
        std::string text;
        const char* message;  // empty: accepted
    } cases[] = {
        {"63 levels under a key", "{\"x\": " + nested(63) + "}", ""},
        {"64 levels under a key", "{\"x\": " + nested(64) + "}", "more than 64 deep"},
        {"100 000 levels as the strength", "{\"strength\": " + nested(100000) + "}",
         "more than 64 deep"},
        {"20 000 objects under another key",
         "{\"y\": " + [] {
             // Opens 20000 objects, each the value of the one around it, and closes them again, so
             // the strength that follows belongs to the root and is well formed. It must still not
             // be read.
             std::string text;
             for (int i = 0; i < 20000; ++i) text += "{\"a\":";
             return text + "1" + std::string(20000, '}');
         }() + ", \"strength\": 0.5}",
         "more than 64 deep"},
        {"unbalanced depth never closed", "{\"x\": " + std::string(200000, '['), "more than 64 deep"},
        {"over a mebibyte of approved locations", bigList, "larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears the files that earlier cases set aside, so that the count of one below
        // belongs to this case.
        fs::remove_all(settingsFile().parent_path());
        writeSettingsFile(c.text);
        SettingsSuite suite;
        // This read is what makes the suite look at the file and move it aside, so it has to come
        // before the checks, even for the accepted case.
        const auto strength = suite.objectForKey(kStrengthKey);
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(suite.objectForKey("x"));
            EXPECT_TRUE(keptAside().empty());
            continue;
        }
        EXPECT_FALSE(strength);
        EXPECT_TRUE(logged(c.message));
        ASSERT_EQ(keptAside().size(), 1u) << "kept for the user, not lost";
        // The full size shows that the file was moved whole and not cut at the limit.
        EXPECT_EQ(fs::file_size(keptAside()[0]), c.text.size());
        // The programs go on: approving a folder works again.
        EXPECT_TRUE(brindle::locations::appendApprovedLocation(root.string()).ok());
        // The suite was made before the folder was added, so it has to look at the file again
        // instead of answering from its first read.
        EXPECT_EQ(suite.stringArrayForKey(kApprovedLocationsKey)->size(), 1u);
    }
}

TEST_F(SettingsFileTest, OnlyARegularFileIsRead) {
    const fs::path folder = settingsFile().parent_path();
    // Opening a named pipe for reading normally waits for a writer, and the two devices never
    // reach an end, so a plain read of these would hang or fill the memory.
    const struct {
        const char* name;
        // A function and not a ready file, because the folder is removed and made again for each
        // case.
        std::function<void()> make;
        const char* kind;
    } cases[] = {
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(settingsFile().c_str(), 0600), 0); }, "a named pipe"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", settingsFile()); },
         "a character device"},
        {"link to /dev/urandom", [&] { fs::create_symlink("/dev/urandom", settingsFile()); },
         "a character device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make();
        SettingsSuite suite;
        EXPECT_FALSE(suite.objectForKey(kStrengthKey)) << "reads as empty, at once";
        // For a link the message names the kind of its target, since that is what would be read.
        EXPECT_TRUE(logged(std::string("is ") + c.kind + ", not a regular file"));
        const auto refused = suite.setDouble(0.5, kStrengthKey);
        EXPECT_FALSE(refused.ok()) << "nothing is written over it";
        EXPECT_NE(refused.error().find(c.kind), std::string::npos) << refused.error();
        // Neither the pipe nor the link may have been replaced by a regular file when the write
        // was refused.
        EXPECT_TRUE(fs::is_symlink(settingsFile()) || fs::is_fifo(settingsFile()));
        EXPECT_TRUE(keptAside().empty());
    }
}

TEST_F(SettingsFileTest, LinkToARegularFileIsReadAndWrittenThrough) {
    const fs::path dotfiles = root / "dotfiles" / "brindle.json";
    fs::create_directories(dotfiles.parent_path());
    std::ofstream(dotfiles) << "{\"strength\": 0.25}";
    fs::create_directories(settingsFile().parent_path());
    fs::create_symlink(dotfiles, settingsFile());

    SettingsSuite suite;
    EXPECT_EQ(suite.doubleForKey(kStrengthKey), 0.25);
    ASSERT_TRUE(suite.setDouble(0.5, kStrengthKey).ok());
    EXPECT_TRUE(fs::is_symlink(settingsFile())) << "the link stays a link";
    EXPECT_EQ(suite.doubleForKey(kStrengthKey), 0.5);
    // Opened only after the write: a stream opened earlier would go on reading the old file if a
    // rename had put a new one in its place.
    std::ifstream in(dotfiles);
    EXPECT_EQ(nlohmann::json::parse(in)["strength"], 0.5);
}

TEST_F(SettingsFileTest, ALinkToAFileNotMadeYetStaysALink) {
    // A dotfiles checkout links the settings before the first write made them,
    // here by a relative link; the write creates the file it names.
    fs::create_directories(root / "dotfiles");
    fs::create_directories(settingsFile().parent_path());
    // The path is worked out from the folder that holds the link, because that is where the system
    // starts when it follows a relative link.
    const fs::path relative = fs::relative(root / "dotfiles" / "brindle.json", settingsFile().parent_path());
    fs::create_symlink(relative, settingsFile());

    SettingsSuite suite;
    ASSERT_TRUE(suite.setDouble(0.5, kStrengthKey).ok());
    EXPECT_TRUE(fs::is_symlink(settingsFile())) << "the link stays a link";
    std::ifstream in(root / "dotfiles" / "brindle.json");
    EXPECT_EQ(nlohmann::json::parse(in)["strength"], 0.5);
    EXPECT_EQ(suite.doubleForKey(kStrengthKey), 0.5);
}

TEST_F(SettingsFileTest, ValuesOfTheWrongKindReadAsAbsent) {
    const struct {
        const char* text;
        bool strength;
        // No value means that the key reads as absent, and an empty vector means a list without
        // entries; the two must not be mixed up.
        std::optional<std::vector<std::string>> locations;
    } cases[] = {
        {R"({"strength": "0.5", "urlsasdata": "/media"})", false, std::nullopt},
        {R"({"strength": [0.5], "urlsasdata": {"a": "/media"}})", false, std::nullopt},
        {R"({"strength": null, "urlsasdata": [1, "/media", null, ["/x"], {}]})", false,
         std::vector<std::string>{"/media"}},
        {R"({"strength": true, "urlsasdata": []})", false, std::vector<std::string>{}},
        {R"({"strength": 1e308, "urlsasdata": null})", true, std::nullopt},
    };
    // In the mixed list only the string directly inside it is kept, so the number, the null, the
    // inner list and the object drop out and /media remains. true does not count as a number,
    // while 1e308 still fits a double and does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeSettingsFile(c.text);
        SettingsSuite suite;
        EXPECT_EQ(suite.doubleForKey(kStrengthKey).has_value(), c.strength);
        EXPECT_EQ(suite.stringArrayForKey(kApprovedLocationsKey), c.locations);
        EXPECT_TRUE(keptAside().empty()) << "well-formed, only of another kind: kept in place";
    }
}

TEST_F(SettingsFileTest, ALockHeldElsewhereIsWaitedForOnlySoLong) {
    // This first write leaves the lock file behind, which the open below needs because it does not
    // ask for one to be created. It also stores the 0.5 that is read back later.
    ASSERT_TRUE(SettingsSuite().setDouble(0.5, kStrengthKey).ok());
    const std::string lockPath = settingsFile().string() + ".lock";
    // flock belongs to the open file description, so a second open conflicts
    // even within this process, as another program's would.
    const int holder = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // The steady clock is not moved by changes to the system time, so the measured wait is real.
    const auto start = std::chrono::steady_clock::now();
    FileLock waited(settingsFile(), false, std::chrono::milliseconds(200));
    // Only the lower bound is checked, as a busy machine may take longer than 200 milliseconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_FALSE(waited.held());
    EXPECT_NE(waited.error().find("locked by another process"), std::string::npos) << waited.error();

    // Through the suite, with the real wait: the write says why it failed,
    // and a read still sees the whole file (it is only ever replaced by rename).
    const auto refused = SettingsSuite().setDouble(1.0, kStrengthKey);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find(lockPath), std::string::npos) << refused.error();
    // Still the first value and not 1.0, so the refused write changed nothing and reading works
    // while the lock is held elsewhere.
    EXPECT_EQ(SettingsSuite().doubleForKey(kStrengthKey), 0.5);
    EXPECT_TRUE(logged("locked by another process"));

    ::close(holder);
    // Closing the only descriptor of that open released the lock, so the same request now
    // succeeds.
    EXPECT_TRUE(FileLock(settingsFile(), false, std::chrono::milliseconds(200)).held());
}

TEST_F(SettingsFileTest, ApprovedLocationsStopAtTheLimit) {
    const size_t limit = brindle::locations::kMaximumApprovedLocations;
    std::vector<std::string> many;
    // Stops one short of the limit: with 1000 allowed, i runs from 0 to 998 and gives 999 entries.
    // None of these folders exists, yet they count.
    for (size_t i = 0; i + 1 < limit; ++i) many.push_back("/nonexistent/card " + std::to_string(i));
    ASSERT_TRUE(SettingsSuite().setStringArray(many, kApprovedLocationsKey).ok());
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    // Takes the last free place; the next folder is equally valid and is refused only because of
    // the number.
    EXPECT_TRUE(brindle::locations::appendApprovedLocation((root / "a").string()).ok());
    const auto refused = brindle::locations::appendApprovedLocation((root / "b").string());
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("1000 approved locations"), std::string::npos) << refused.error;
    EXPECT_EQ(SettingsSuite().stringArrayForKey(kApprovedLocationsKey)->size(), limit);
}

}  // namespace
