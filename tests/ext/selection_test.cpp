/*
 * Checks that a selection naming one file several times is reduced to distinct files, and that a
 * whole job run on such a selection exports the movie once. The first test works on small text
 * files joined by links and odd spellings. The second sends a real scene through the Finder action
 * and waits for the job to end before reading its outcomes.
 */
#include "selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audio_extraction.h"
#include "composition_export.h"
#include "ext_fixture.h"
#include "finder_sync.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using testing::ExtTest;

class SelectionTest : public ExtTest {
protected:
    // Creates parent folders too, so "sub/b.wav" also makes the folder that the ".." path below
    // needs in order to resolve.
    std::string file(const std::string& name) {
        const fs::path path = work / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << name;
        return path.string();
    }
};

TEST_F(SelectionTest, EachFileOnceUnderItsFirstPathInSelectionOrder) {
    const std::string a = file("a.mp4"), b = file("sub/b.wav");
    const std::string viaDots = (work / "sub" / ".." / "a.mp4").string();
    const std::string link = (work / "link.mp4").string();
    fs::create_symlink(a, link);
    const std::string hardLink = (work / "hard.wav").string();
    fs::create_hard_link(b, hardLink);
    // Never created, so it has no file identity to compare and can only match its own spelling.
    const std::string missing = (work / "gone.mp4").string();
    const std::string c = file("c.mp4");

    // The expected lists show that the first spelling is kept as given, not resolved: viaDots
    // stays viaDots although a follows it.
    const struct {
        const char* name;
        std::vector<std::string> selection;
        std::vector<std::string> files;
    } cases[] = {
        {"distinct files", {b, a, c}, {b, a, c}},
        {"the same path twice", {a, b, a}, {a, b}},
        {"through ..", {viaDots, b, a}, {viaDots, b}},
        {"through a symbolic link", {b, link, a}, {b, link}},
        {"a hard link is the same file", {hardLink, a, b}, {hardLink, a}},
        {"a missing path once per spelling", {missing, a, missing, viaDots}, {missing, a}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what earlier cases logged, or the count below would include their lines.
        forgetLines();
        EXPECT_EQ(distinctFiles(c.selection), c.files);
        // For {missing, a, missing, viaDots} this is 4 - 2 = 2 lines.
        EXPECT_EQ(capturedLines().size(), c.selection.size() - c.files.size())
            << "one line per path left out";
    }
}

TEST_F(SelectionTest, AMovieSelectedTwiceIsExportedOnceWithoutAFalseFailure) {
    storeEmptyLocationList();
    storeStrength(0.5);
    const testing::Cut camera{6, 20}, recorder{0, 40};
    const auto scene = testing::sceneFiles(camera, recorder);
    const std::string movie = place(scene.movie, "take 1.mp4");
    const std::string recording = place(scene.recording, "rec.wav");
    // The folder must exist on disk, or the ".." spelling would not lead to the movie.
    fs::create_directories(work / "sub");
    const std::string viaDots = (work / "sub" / ".." / "take 1.mp4").string();

    FinderSync finderSync;
    // Five paths for two files: the movie three times, once through "..", and the recording twice.
    auto job = finderSync.sampleAction(kTitleReplace, work.string(),
                                       {movie, recording, viaDots, movie, recording});
    ASSERT_TRUE(job);
    job->waitUntilFinished();

    // The repeats are gone from the job's own list, so the single outcome below is not just a
    // matter of reporting.
    EXPECT_EQ(job->objectArray.size(), 2u);
    const auto outcomes = job->outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, MovieOutcome::Kind::exported);
    EXPECT_TRUE(fs::exists(work / "take 1_AUDIO_REPLACED_.MOV"));
}

}  // namespace
}  // namespace brindle::ext
