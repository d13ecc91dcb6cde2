/*
 * Checks the settings suite from outside: what one handle stores must be found by another handle,
 * in the raw file or from another process. Many tests read through a newly built SettingsSuite, so
 * a value held in the writing handle cannot hide a failed write. Others damage the file, its
 * permissions or its folder first, or compare the file's text before and after a call that must
 * fail. appendMany supplies the load for the two concurrency tests.
 */
#include "settings_suite.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "settings_fixture.h"

namespace fs = std::filesystem;
using brindle::settings::kApprovedLocationsKey;
using brindle::settings::kKeepCameraAudioKey;
using brindle::settings::kStrengthKey;
using brindle::settings::SettingsSuite;
using brindle::Failure;
using brindle::Status;

namespace {

using SettingsSuiteTest = SettingsHome;

// Lists the entries directly in folder whose names begin with prefix, in no set order. A missing
// folder gives an empty list, since directory_iterator would throw on it.
std::vector<fs::path> filesIn(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Appends `count` numbered strings under `key`, each in its own locked
// read-modify-write, as concurrent writers would.
void appendMany(const std::string& key, const std::string& tag, int count) {
    for (int i = 0; i < count; ++i) {
        SettingsSuite suite;
        // The callback gets no value while the key is absent, so whichever writer comes first
        // makes the array. Reading the list outside the callback would let two writers start from
        // the same old state and lose an entry.
        const Status status = suite.update(key, [&](std::optional<nlohmann::json>& value) {
            if (!value) value = nlohmann::json::array();
            value->push_back(tag + std::to_string(i));
            return Status{};
        });
        if (!status.ok()) ADD_FAILURE() << status.error();
    }
}

TEST_F(SettingsSuiteTest, AbsentKeysAreDistinctFromStoredZeroAndEmptyList) {
    SettingsSuite suite;
    EXPECT_FALSE(suite.objectForKey(kStrengthKey));
    EXPECT_FALSE(suite.doubleForKey(kStrengthKey));
    EXPECT_EQ(suite.floatForKey(kStrengthKey), 0.0f);
    EXPECT_FALSE(suite.stringArrayForKey(kApprovedLocationsKey));
    EXPECT_FALSE(fs::exists(settingsFile())) << "reading creates nothing";

    // A second handle, made before the writes, still sees them: every use reads anew.
    SettingsSuite other;
    ASSERT_TRUE(suite.setDouble(0.0, kStrengthKey).ok());
    ASSERT_TRUE(suite.setStringArray({}, kApprovedLocationsKey).ok());
    ASSERT_TRUE(other.doubleForKey(kStrengthKey));
    EXPECT_EQ(*other.doubleForKey(kStrengthKey), 0.0);
    ASSERT_TRUE(other.stringArrayForKey(kApprovedLocationsKey));
    EXPECT_TRUE(other.stringArrayForKey(kApprovedLocationsKey)->empty());

    ASSERT_TRUE(other.removeObjectForKey(kStrengthKey).ok());
    EXPECT_FALSE(suite.objectForKey(kStrengthKey));
    EXPECT_TRUE(suite.objectForKey(kApprovedLocationsKey)) << "other keys are kept";
}

TEST_F(SettingsSuiteTest, StrengthIsStoredAsDoubleAndReadNarrowedToFloat) {
    SettingsSuite suite;
    // 0.30000000000000004 needs 17 significant digits; written with 16 it would come back as 0.3.
    // 0.1 has no exact binary form, so its float differs from its double and shows the narrowing.
    for (const double value : {0.1, 0.5, 1.0, 2.0, 0.30000000000000004}) {
        ASSERT_TRUE(suite.setDouble(value, kStrengthKey).ok());
        const auto stored = SettingsSuite().doubleForKey(kStrengthKey);
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, value) << "the number survives the file exactly";
        EXPECT_EQ(SettingsSuite().floatForKey(kStrengthKey), static_cast<float>(value));
    }
    const std::string before = readSettingsFile();
    // JSON has no number for NaN or the infinities, so setDouble must refuse them and leave the
    // file as the last good write left it.
    for (const double bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_FALSE(suite.setDouble(bad, kStrengthKey).ok());
    }
    EXPECT_EQ(readSettingsFile(), before);

    // A value of another kind reads as absent rather than as a guess.
    ASSERT_TRUE(suite.setObject("0.5", kStrengthKey).ok());
    EXPECT_FALSE(suite.doubleForKey(kStrengthKey));
    EXPECT_EQ(suite.floatForKey(kStrengthKey), 0.0f);
}

TEST_F(SettingsSuiteTest, KeepCameraAudioIsABooleanAndAnythingElseReadsAsAbsent) {
    SettingsSuite suite;
    EXPECT_FALSE(suite.boolForKey(kKeepCameraAudioKey));
    for (const bool value : {true, false}) {
        ASSERT_TRUE(suite.setBool(value, kKeepCameraAudioKey).ok());
        EXPECT_EQ(SettingsSuite().boolForKey(kKeepCameraAudioKey), value);
    }
    // The loop ends on false, so that is what the file holds now. The raw text shows a JSON
    // boolean, which reading back through the suite alone would not prove.
    EXPECT_NE(readSettingsFile().find("\"keepcameraaudio\": false"), std::string::npos) << readSettingsFile();
    for (const nlohmann::json& other : {nlohmann::json(1), nlohmann::json("true"), nlohmann::json(nullptr)}) {
        ASSERT_TRUE(suite.setObject(other, kKeepCameraAudioKey).ok());
        EXPECT_FALSE(suite.boolForKey(kKeepCameraAudioKey)) << other.dump();
    }
}

TEST_F(SettingsSuiteTest, DamagedFileIsKeptAsideLoggedAndReadAsEmpty) {
    const std::vector<std::string> damaged = {
        "{\"strength\": 0.5,",           // cut short
        "[\"/media/card\"]",             // valid JSON, but not settings
        "\"strength\"",                  //
        std::string("{\"a\": \"\xff\xfe\"}"),  // not UTF-8
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(damaged[i]);
        // Each round starts without the folder, so the count of one below cannot include a copy
        // from an earlier round.
        fs::remove_all(settingsFile().parent_path());
        writeSettingsFile(damaged[i]);

        EXPECT_FALSE(SettingsSuite().objectForKey(kStrengthKey));
        const auto aside = filesIn(settingsFile().parent_path(), "settings.json.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), damaged[i]) << "the damaged bytes are kept as they were";
        EXPECT_FALSE(fs::exists(settingsFile()));
        const auto logged = capturedLines();
        ASSERT_FALSE(logged.empty());
        // Captured lines pile up over the rounds, so the check takes the last one, which must name
        // this round's copy.
        EXPECT_NE(logged.back().find(aside[0].string()), std::string::npos) << logged.back();

        // The tool goes on: writing works and the kept copy stays.
        ASSERT_TRUE(SettingsSuite().setDouble(0.5, kStrengthKey).ok());
        EXPECT_EQ(SettingsSuite().doubleForKey(kStrengthKey), 0.5);
        EXPECT_EQ(readFile(aside[0]), damaged[i]);
    }
}

TEST_F(SettingsSuiteTest, TwoDamagedFilesInARowAreBothKept) {
    writeSettingsFile("{broken one");
    EXPECT_FALSE(SettingsSuite().objectForKey(kStrengthKey));
    writeSettingsFile("{broken two");
    EXPECT_FALSE(SettingsSuite().objectForKey(kStrengthKey));
    std::vector<std::string> kept;
    for (const auto& path : filesIn(settingsFile().parent_path(), "settings.json.damaged-")) {
        kept.push_back(readFile(path));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"{broken one", "{broken two"}));
}

// Zero bytes are not valid JSON either, but they count as nothing stored, so there is no copy to
// keep.
TEST_F(SettingsSuiteTest, EmptyFileReadsAsEmptyWithoutBeingMovedAside) {
    writeSettingsFile("");
    EXPECT_FALSE(SettingsSuite().objectForKey(kStrengthKey));
    EXPECT_TRUE(filesIn(settingsFile().parent_path(), "settings.json.damaged-").empty());
}

TEST_F(SettingsSuiteTest, UnreadableOrUnwritableSettingsAreNeverReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    SettingsSuite suite;
    ASSERT_TRUE(suite.setDouble(0.5, kStrengthKey).ok());
    const std::string before = readSettingsFile();

    // The file still exists but cannot be opened. A write that took this for a missing file would
    // start from nothing and replace the stored 0.5.
    fs::permissions(settingsFile(), fs::perms::none);
    EXPECT_FALSE(suite.objectForKey(kStrengthKey)) << "an unreadable file reads as empty";
    const Status refused = suite.setDouble(1.0, kStrengthKey);
    EXPECT_FALSE(refused.ok()) << "and is not overwritten with a half-known state";
    EXPECT_NE(refused.error().find(settingsFile().string()), std::string::npos) << refused.error();
    // Permissions come back first, because readSettingsFile would otherwise return an empty
    // string.
    fs::permissions(settingsFile(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readSettingsFile(), before);

    // A folder that takes no new files: the write fails and leaves no debris.
    const fs::path folder = settingsFile().parent_path();
    // Without the folder's write bit no entry can be created or renamed in it, although the file
    // inside can still be read.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(suite.setDouble(1.0, kStrengthKey).ok());
    // TearDown needs this too: it could not delete the file from a read-only folder.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(readSettingsFile(), before);
    // The trailing dot keeps settings.json itself out of the matches, so a temporary file left
    // beside the lock file would make two.
    EXPECT_TRUE(filesIn(folder, "settings.json.").size() <= 1u) << "only the lock file";
}

TEST_F(SettingsSuiteTest, SomethingElseWhereTheFileBelongsIsLeftAlone) {
    // A folder in the file's place cannot be read, moved aside or replaced
    // by accident; everything reads as empty and every write says why.
    fs::create_directories(settingsFile() / "kept");
    SettingsSuite suite;
    EXPECT_FALSE(suite.objectForKey(kStrengthKey));
    const Status refused = suite.setDouble(0.5, kStrengthKey);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find(settingsFile().string()), std::string::npos) << refused.error();
    EXPECT_TRUE(fs::is_directory(settingsFile() / "kept"));

    // A file where the suite's folder belongs: nothing can be created.
    fs::remove_all(settingsFile().parent_path());
    std::ofstream(settingsFile().parent_path()) << "not a folder";
    EXPECT_FALSE(suite.setDouble(0.5, kStrengthKey).ok());
    EXPECT_FALSE(suite.objectForKey(kStrengthKey));
    EXPECT_EQ(readFile(settingsFile().parent_path()), "not a folder");
}

TEST_F(SettingsSuiteTest, ConcurrentWritersInTwoProcessesLoseNothing) {
    constexpr int kEach = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. Returning from the test would run TearDown in the child,
    // which deletes the folder the parent is still writing to, and then go on with the remaining
    // tests.
    if (child == 0) {
        appendMany(kApprovedLocationsKey, "child-", kEach);
        // A different key at the same time must survive too.
        if (!SettingsSuite().setDouble(0.75, kStrengthKey).ok()) ADD_FAILURE() << "the strength was not stored";
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    appendMany(kApprovedLocationsKey, "parent-", kEach);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Failures recorded in the child stay in its own memory; its exit status brings them to the
    // parent.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto list = SettingsSuite().stringArrayForKey(kApprovedLocationsKey);
    ASSERT_TRUE(list);
    // 40 entries from each process make 80; an update that wrote back an old list would drop some.
    ASSERT_EQ(list->size(), 2u * kEach);
    // Each writer's entries appear in the order it wrote them.
    for (const std::string tag : {"child-", "parent-"}) {
        int next = 0;
        for (const auto& entry : *list) {
            if (entry.rfind(tag, 0) == 0) {
                EXPECT_EQ(entry, tag + std::to_string(next++));
            }
        }
        // The loop skips the other writer's entries and advances next on its own, so this catches
        // a missing tail.
        EXPECT_EQ(next, kEach);
    }
    EXPECT_EQ(SettingsSuite().doubleForKey(kStrengthKey), 0.75);
}

// Four threads append 15 entries each, so 60 must remain. POSIX record locks belong to the whole
// process and would not keep threads apart, so the two-process test does not cover this case.
TEST_F(SettingsSuiteTest, ConcurrentWritersInOneProcessLoseNothing) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back(appendMany, std::string("list"), "t" + std::to_string(t) + "-", 15);
    }
    for (auto& writer : writers) writer.join();
    const auto list = SettingsSuite().stringArrayForKey("list");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 60u);
}

TEST_F(SettingsSuiteTest, FailedChangeWritesNothing) {
    SettingsSuite suite;
    ASSERT_TRUE(suite.setDouble(0.5, kStrengthKey).ok());
    const std::string before = readSettingsFile();
    const Status status = suite.update(kStrengthKey, [](std::optional<nlohmann::json>& value) -> Status {
        // The value changes before the failure is returned, so the status alone decides whether
        // anything is stored.
        value = 9.0;
        return Failure{"changed my mind"};
    });
    EXPECT_EQ(status.error(), "changed my mind");
    EXPECT_EQ(readSettingsFile(), before);
}

TEST_F(SettingsSuiteTest, SuiteNameMustBeAPlainFolderName) {
    for (const std::string name : {"", ".", "..", "../escape", "a/b"}) {
        SettingsSuite suite(name);
        EXPECT_FALSE(suite.setDouble(0.5, kStrengthKey).ok()) << name;
        EXPECT_FALSE(suite.objectForKey(kStrengthKey)) << name;
    }
    // Taken from the config folder, "../escape" would land here.
    EXPECT_FALSE(fs::exists(root / "escape"));

    SettingsSuite other("other.suite");
    ASSERT_TRUE(other.setDouble(0.5, kStrengthKey).ok());
    EXPECT_TRUE(fs::exists(root / "config" / "other.suite" / "settings.json"));
    EXPECT_FALSE(SettingsSuite().objectForKey(kStrengthKey)) << "suites are separate";
}

TEST_F(SettingsSuiteTest, SynchronizeWithNothingStoredSucceedsAndCreatesNothing) {
    SettingsSuite suite;
    EXPECT_TRUE(suite.synchronize().ok());
    // The missing folder also rules out a lock file made along the way.
    EXPECT_FALSE(fs::exists(settingsFile().parent_path()));
    ASSERT_TRUE(suite.setDouble(0.5, kStrengthKey).ok());
    EXPECT_TRUE(suite.synchronize().ok());
    struct stat info;
    ASSERT_EQ(::stat(settingsFile().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
