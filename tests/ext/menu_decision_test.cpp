/*
 * Checks which menu item is offered for a folder and a selection, from the path comparison up to
 * the whole extension object. A location that contains the target is looked for first, and the
 * selection is judged only when there is one. That gives three outcomes: add the location, select
 * more, or replace the audio. The first two tests work on plain strings and a counting callback;
 * the `FinderSyncMenu` tests use real folders, media files and a stored list of approved
 * locations.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ext_fixture.h"
#include "finder_sync.h"
#include "menu_decision.h"
#include "sub_path.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using testing::ExtTest;

// Paths are compared by whole components, without regard to letter case or a slash at the end.
// "/Volumes/Card2" starts with the same characters as "/Volumes/Card" but is another folder, so a
// plain prefix test would be wrong. A folder counts as inside itself.
TEST(SubPath, ComponentBoundariesAndLetterCase) {
    const struct {
        const char* target;
        const char* location;
        bool inside;
    } cases[] = {
        {"/Volumes/Card/DCIM", "/Volumes/Card", true},
        {"/Volumes/Card/DCIM", "/volumes/card", true},
        {"/Volumes/Card2", "/Volumes/Card", false},
        {"/Volumes/Card", "/Volumes/Card", true},
        {"/Volumes/Card", "/Volumes/Card/", true},
        {"/Volumes/Card/", "/Volumes/Card", true},
        {"/Volumes", "/Volumes/Card", false},
        {"/anything/at/all", "/", true},
        {"/", "/", true},
        {"/Volumes/Cardigan/x", "/Volumes/Card/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(locations::isPathInside(c.target, c.location), c.inside) << c.target << " in " << c.location;
}

// The selection test is passed in as a callback that counts its calls, which shows both the answer
// and how often the selection had to be examined.
TEST(MenuDecision, FirstContainingLocationWithQualifyingSelectionDecides) {
    int asked = 0;
    auto yes = [&] { ++asked; return true; };
    auto no = [&] { ++asked; return false; };

    MenuItem item = decideMenu({}, "/a", yes);
    EXPECT_EQ(item.title, kTitleAddLocation);
    EXPECT_EQ(item.action, MenuAction::showHelperWindow);
    EXPECT_EQ(asked, 0);

    item = decideMenu({"/b", "/a"}, "/a/x", yes);
    EXPECT_EQ(item.title, kTitleReplace);
    EXPECT_EQ(item.action, MenuAction::sampleAction);

    // Nested locations that both hold the target: the selection test runs
    // once per containing location when it fails, once when it succeeds.
    asked = 0;
    // "/" and "/a" contain "/a/x" and "/c" does not, so a failing test is asked twice, and the
    // title asks for more files instead of offering to add a location.
    item = decideMenu({"/", "/a", "/c"}, "/a/x", no);
    EXPECT_EQ(item.title, kTitleSelectMore);
    EXPECT_EQ(item.action, MenuAction::sampleAction);
    EXPECT_EQ(asked, 2);
    asked = 0;
    // The first location, "/", already settles it, so "/a" is not tried.
    decideMenu({"/", "/a"}, "/a/x", yes);
    EXPECT_EQ(asked, 1);
}

// Provides a movie with sound, a recording of the same scene, a movie without sound and a text
// file. The names hold a space and a leading hyphen, which paths from a file manager may have too.
class FinderSyncMenu : public ExtTest {
protected:
    void SetUp() override {
        ExtTest::SetUp();
        const auto scene = testing::sceneFiles({6, 20}, {0, 40});
        movie = place(scene.movie, "take 1.mp4");
        recording = place(scene.recording, "-rec.wav");
        silent = place(testing::silentMovie(), "silent.mp4");
        text = (work / "notes.txt").string();
        std::ofstream(text) << "not media\n";
    }
    std::string movie, recording, silent, text;
};

TEST_F(FinderSyncMenu, TitlesForTheSelectionInsideAndOutsideApprovedLocations) {
    approve(work.string());
    FinderSync finderSync;
    const std::string target = work.string();
    // A movie with sound and a recording are both needed; their order and further files do not
    // matter. The same movie twice makes no pair, and neither a silent movie nor a folder stands
    // in for a missing file.
    const struct {
        std::vector<std::string> selection;
        const char* title;
    } cases[] = {
        {{movie, recording}, kTitleReplace},
        {{text, recording, movie}, kTitleReplace},
        {{movie, movie}, kTitleSelectMore},
        {{recording}, kTitleSelectMore},
        {{}, kTitleSelectMore},
        {{silent, recording}, kTitleSelectMore},
        {{text, work.string()}, kTitleSelectMore},
    };
    for (const auto& c : cases) {
        const MenuItem item = finderSync.menuForMenuKind(0, target, c.selection);
        EXPECT_EQ(item.title, c.title) << c.selection.size();
        EXPECT_EQ(item.action, MenuAction::sampleAction);
    }
    // Every menu kind gives the same item.
    for (unsigned long kind : {0ul, 1ul, 2ul, 3ul})
        EXPECT_EQ(finderSync.menuForMenuKind(kind, target, {movie, recording}).title, kTitleReplace);

    // Approving `work` does not cover `root`, so even a fitting selection only gets the offer to
    // add the location.
    const MenuItem outside = finderSync.menuForMenuKind(0, root.string(), {movie, recording});
    EXPECT_EQ(outside.title, kTitleAddLocation);
    EXPECT_EQ(outside.action, MenuAction::showHelperWindow);
}

// The target is matched through a subfolder, a symbolic link and another letter case, while an
// approved folder that has since been deleted drops out.
TEST_F(FinderSyncMenu, CaseAndSymbolicLinkVariantsOfTheTargetAndDeletedLocations) {
    const fs::path gone = root / "gone";
    fs::create_directories(gone);
    // The folder has to exist while it is approved and is removed only afterwards, so the stored
    // list holds an entry that no longer resolves.
    approve(gone.string());
    approve(work.string());
    fs::remove(gone);
    const fs::path link = root / "link";
    fs::create_directory_symlink(work, link);
    std::string upper = work.string();
    // Puts the last five letters of the path in capitals. No such folder is made: the match rests
    // on the comparison ignoring case.
    upper.replace(upper.size() - 5, 5, "MEDIA");

    FinderSync finderSync;
    for (const std::string& target : {work.string(), (work / "sub").string(), link.string(), upper})
        EXPECT_EQ(finderSync.menuForMenuKind(0, target, {movie, recording}).title, kTitleReplace) << target;
    // The deleted folder no longer resolves and counts for nothing.
    EXPECT_EQ(finderSync.allowedUrls.size(), 1u);
    EXPECT_EQ(finderSync.menuForMenuKind(0, gone.string(), {movie, recording}).title, kTitleAddLocation);
}

// A missing list and an empty one give the same answer. The empty list is stored after
// `finderSync` was made, and the same object is asked again.
TEST_F(FinderSyncMenu, NoStoredListOffersToAddTheLocation) {
    FinderSync finderSync;
    EXPECT_EQ(finderSync.menuForMenuKind(0, work.string(), {movie, recording}).title, kTitleAddLocation);
    storeEmptyLocationList();
    EXPECT_EQ(finderSync.menuForMenuKind(0, work.string(), {movie, recording}).title, kTitleAddLocation);
}

TEST_F(FinderSyncMenu, StartUpWatchesMoviesFolderRootAndApprovedLocations) {
    approve(work.string());
    FinderSync finderSync;
    // Asserted, not just expected, because the lines below index all three entries.
    ASSERT_EQ(finderSync.directoryURLs().size(), 3u);
    EXPECT_EQ(finderSync.directoryURLs()[1], "/");
    // The approved folder is watched under its resolved path, so the expected value is made
    // canonical as well; the two would differ if a part of the path were a symbolic link.
    EXPECT_EQ(finderSync.directoryURLs()[2], fs::canonical(work).string());
    EXPECT_EQ(finderSync.directoryURLs()[0].back(), '/');
    bool launched = false;
    for (const std::string& line : capturedLines())
        launched |= line.rfind("-[FinderSync init] launched from ", 0) == 0;
    EXPECT_TRUE(launched);
}

}  // namespace
}  // namespace brindle::ext
