/*
 * Takes the list of approved folders through adding, removing, listing, resolving and starting
 * access. The tests make real folders below the fixture's root and compare both the returned
 * result and the list in the settings, because a refused call must leave that list as it was. An
 * entry is the canonical path of a folder, so links and other spellings lead to the same entry.
 * Where a test needs a list that adding would not produce, such as one with duplicates, it writes
 * the list directly through SettingsSuite.
 */
#include "approved_locations.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "settings_fixture.h"
#include "settings_suite.h"

namespace fs = std::filesystem;
using namespace brindle::locations;
using brindle::settings::kApprovedLocationsKey;
using brindle::settings::SettingsSuite;

namespace {

class ApprovedLocationsTest : public SettingsHome {
protected:
    // Makes missing parents as well, and asking for the same name again gives the same folder.
    fs::path folder(const std::string& name) {
        const fs::path path = root / "media" / name;
        fs::create_directories(path);
        return path;
    }
    // The marker keeps a list that was never written apart from one that is empty, which the
    // removal test relies on.
    std::vector<std::string> stored() { return storedBookmarks().value_or(std::vector<std::string>{"<absent>"}); }
};

TEST_F(ApprovedLocationsTest, FoldersAreStoredInOrderAndOnlyOnce) {
    EXPECT_FALSE(storedBookmarks()) << "no list before the first folder";
    const fs::path card = folder("Card");
    // A leading dash, quotes and a line break are all legal in a folder name and have to survive
    // storing and reading back.
    const fs::path odd = folder("-n \"quoted\" name\nwith line");

    const AddResult first = appendApprovedLocation(card);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.kind, AddResult::Kind::added);
    EXPECT_EQ(stored(), (std::vector<std::string>{card}));
    ASSERT_TRUE(appendApprovedLocation(odd).ok());
    // The slash at the end must not make this a second folder.
    const AddResult again = appendApprovedLocation(card.string() + "/");
    EXPECT_TRUE(again.ok()) << "approving an approved folder is not a failure";
    EXPECT_EQ(again.kind, AddResult::Kind::alreadyApproved);
    EXPECT_EQ(again.coveredBy, card.string());
    EXPECT_EQ(stored(), (std::vector<std::string>{card, odd}));
    EXPECT_EQ(resolveBookmarks(storedBookmarks()), (std::vector<std::string>{card, odd}));
}

// Approving where an approved folder already reaches adds nothing; approving
// above approved folders adds the new one and names those it now covers.
TEST_F(ApprovedLocationsTest, ApprovalsAgainstTheFoldersAlreadyApproved) {
    const fs::path shoot = folder("Shoot");
    const fs::path cardA = folder("Shoot/Card A");
    const fs::path dcim = folder("Shoot/Card A/DCIM");
    const fs::path cardB = folder("Shoot/Card B");
    const fs::path sibling = folder("Shoot/Card A2");  // shares a prefix, not a folder
    fs::create_directory_symlink(cardA, root / "link to card");

    ASSERT_EQ(appendApprovedLocation(cardA).kind, AddResult::Kind::added);
    ASSERT_EQ(appendApprovedLocation(cardB).kind, AddResult::Kind::added);
    // The cases run in order against one growing list, so each depends on the additions before it.
    // An empty said means that the wording is not compared.
    const struct {
        fs::path folder;
        AddResult::Kind kind;
        std::string coveredBy;
        std::vector<std::string> nowCovered;
        std::string said;
    } cases[] = {
        {cardA, AddResult::Kind::alreadyApproved, cardA, {}, cardA.string() + " is already approved; nothing was added."},
        {root / "link to card", AddResult::Kind::alreadyApproved, cardA, {}, ""},
        {dcim, AddResult::Kind::insideApproved, cardA, {},
         dcim.string() + " is already approved: it lies inside the approved folder " + cardA.string() +
             ". Nothing was added."},
        {sibling, AddResult::Kind::added, "", {}, "Approved " + sibling.string() + "."},
        {shoot, AddResult::Kind::added, "", {cardA, cardB, sibling},
         "Approved " + shoot.string() + ". It covers the folders approved before inside it: " + cardA.string() +
             " " + cardB.string() + " " + sibling.string() + "."},
        {dcim, AddResult::Kind::insideApproved, cardA, {}, ""},
    };
    // The list starts as Card A and Card B. Card A2 is added although its path begins with the
    // text of Card A, so whole path components must be compared. Shoot then covers all three,
    // named in stored order. In the last case both Card A and Shoot contain DCIM, and Card A is
    // the one reported.
    for (const auto& c : cases) {
        const AddResult result = appendApprovedLocation(c.folder);
        EXPECT_TRUE(result.ok()) << c.folder << ": " << result.error;
        EXPECT_EQ(result.kind, c.kind) << c.folder;
        EXPECT_EQ(result.coveredBy, c.coveredBy) << c.folder;
        EXPECT_EQ(result.nowCovered, c.nowCovered) << c.folder;
        if (!c.said.empty()) {
            EXPECT_EQ(describe(result), c.said);
        }
    }
    // Shoot goes to the end and the folders it covers stay in the list, so removing Shoot later
    // would leave them approved.
    EXPECT_EQ(stored(), (std::vector<std::string>{cardA, cardB, sibling, shoot}));
}

TEST_F(ApprovedLocationsTest, RemovingTakesEveryEntryOfTheFolderOut) {
    const fs::path card = folder("Card");
    const fs::path inner = folder("Card/Inner");
    const fs::path gone = folder("Gone");
    const fs::path other = folder("Other");
    // A list from before duplicates were refused, with a folder deleted since.
    ASSERT_TRUE(SettingsSuite()
                    .setStringArray({inner, gone, card, other, inner}, kApprovedLocationsKey)
                    .ok());
    // Deleted only after it was stored, so its path can no longer be resolved on disk when it is
    // removed from the list.
    fs::remove(gone);
    fs::create_directory_symlink(other, root / "link to other");

    // Inner is both the first and the last of the five entries; one removal takes out both and
    // leaves the other three in order.
    const RemoveResult innerRemoved = removeApprovedLocation(inner.string() + "/");
    ASSERT_TRUE(innerRemoved.ok()) << innerRemoved.error;
    EXPECT_EQ(innerRemoved.removed, inner.string());
    EXPECT_EQ(innerRemoved.coveredBy, card.string()) << "its files are still used through Card";
    EXPECT_EQ(stored(), (std::vector<std::string>{gone, card, other}));

    EXPECT_TRUE(removeApprovedLocation(gone).ok()) << "a deleted folder is named by its stored path";
    EXPECT_TRUE(removeApprovedLocation(root / "link to other").ok()) << "any path that leads to it";
    EXPECT_EQ(describe(removeApprovedLocation(card)), "Removed " + card.string() + " from the approved folders.");
    EXPECT_EQ(stored(), std::vector<std::string>{}) << "an empty list, not an absent one";

    ASSERT_TRUE(appendApprovedLocation(card).ok());
    // The raw text of the file is kept, so that even a rewrite with the same values in another
    // layout would be noticed.
    const std::string before = readSettingsFile();
    // Three ways of not being an entry: removed earlier, inside an approved folder without being
    // listed itself, and not there at all.
    for (const fs::path& notApproved : {other, inner, root / "missing"}) {
        const RemoveResult refused = removeApprovedLocation(notApproved);
        EXPECT_FALSE(refused.ok()) << notApproved;
        EXPECT_NE(refused.error.find("is not an approved folder"), std::string::npos) << refused.error;
    }
    EXPECT_NE(removeApprovedLocation(inner).error.find("lies inside the approved folder \"" + card.string()),
              std::string::npos);
    EXPECT_EQ(readSettingsFile(), before) << "a refused removal writes nothing";
}

TEST_F(ApprovedLocationsTest, TheListingShowsEachFolderOnceWithItsState) {
    const fs::path card = folder("Card");
    const fs::path gone = folder("Gone");
    // Three stored entries, two of them the same folder, make two rows in the order of first
    // appearance.
    ASSERT_TRUE(SettingsSuite().setStringArray({card, gone, card}, kApprovedLocationsKey).ok());
    fs::remove(gone);
    const auto listed = approvedLocations();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].bookmark, card.string());
    EXPECT_EQ(listed[0].folder, card.string());
    EXPECT_TRUE(listed[0].accessible);
    EXPECT_EQ(listed[1].bookmark, gone.string());
    // The row keeps the stored path as bookmark even when no folder can be found for it, so the
    // user can still see and remove it.
    EXPECT_FALSE(listed[1].folder);
    EXPECT_FALSE(listed[1].accessible);
}

TEST_F(ApprovedLocationsTest, BookmarkIsTheCanonicalFolderPath) {
    const fs::path card = folder("Card");
    fs::create_directory_symlink(card, root / "link");
    // The same folder written plainly, with a slash at the end, through a link, with a parent
    // step, and with a dot and doubled slashes.
    const std::vector<std::string> spellings = {
        card, card.string() + "/", (root / "link").string(), (root / "media/../media/Card").string(),
        (root / "media/./Card//").string()};
    for (const auto& spelling : spellings) {
        EXPECT_EQ(createBookmark(spelling), card.string()) << spelling;
    }
    std::ofstream(root / "file.txt") << "x";
    // A file, a missing path and an empty string give no bookmark, and adding them must fail with
    // a message.
    for (const std::string& bad : {(root / "file.txt").string(), (root / "missing").string(), std::string()}) {
        EXPECT_FALSE(createBookmark(bad)) << bad;
        const AddResult result = appendApprovedLocation(bad);
        EXPECT_FALSE(result.ok()) << bad;
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_FALSE(storedBookmarks()) << "a failed add stores nothing, not even an empty list";
    // The byte 0xff cannot occur in UTF-8, which JSON text requires, though Linux allows it in a
    // file name.
    EXPECT_FALSE(createBookmark(folder("bad\xff" "name"))) << "a name the settings file cannot hold";
}

TEST_F(ApprovedLocationsTest, GoneFoldersDoNotResolveAndTheOthersStillCount) {
    const fs::path kept = folder("Kept");
    const fs::path deleted = folder("Deleted");
    const fs::path replaced = folder("Replaced");
    // The stored order is Deleted, Kept, Replaced, and the grants further down are checked by
    // these positions.
    for (const auto& path : {deleted, kept, replaced}) ASSERT_TRUE(appendApprovedLocation(path).ok());
    fs::remove(deleted);
    fs::remove(replaced);
    std::ofstream(replaced) << "now a file";

    // Drops the lines captured so far, so that the comparison below sees only those of the next
    // call.
    journal->forget();
    EXPECT_EQ(resolveBookmarks(storedBookmarks()), (std::vector<std::string>{kept}));
    // One line is written for each stored bookmark, whether or not it resolves.
    EXPECT_EQ(capturedLines(), (std::vector<std::string>(3, "starting")));
    EXPECT_EQ(stored().size(), 3u) << "a bookmark that no longer resolves stays stored";

    journal->forget();
    const auto grants = startAccessToAll(storedBookmarks());
    // Folders that are gone still get a grant, so the grants match the bookmarks by position.
    ASSERT_EQ(grants.size(), 3u);
    EXPECT_FALSE(grants[0].folder);
    EXPECT_FALSE(grants[0].allowed);
    EXPECT_EQ(grants[1].folder, kept.string());
    EXPECT_TRUE(grants[1].allowed);
    // Each bookmark gives its outcome first and then the starting line, so three bookmarks make
    // six lines.
    EXPECT_EQ(capturedLines(), (std::vector<std::string>{
                                   "(null) allowed 0", "starting",
                                   fileUrlText(kept.string()) + " allowed 1", "starting",
                                   "(null) allowed 0", "starting"}));
}

TEST_F(ApprovedLocationsTest, NoListOrAnEmptyListStartsNothing) {
    // An absent list and an empty one differ in storage but must act the same here.
    for (const auto& bookmarks : {std::optional<std::vector<std::string>>(),
                                  std::optional<std::vector<std::string>>(std::vector<std::string>{})}) {
        journal->forget();
        EXPECT_TRUE(resolveBookmarks(bookmarks).empty());
        EXPECT_TRUE(startAccessToAll(bookmarks).empty());
        EXPECT_TRUE(capturedLines().empty());
    }
    EXPECT_FALSE(resolveBookmark("relative/path")) << "only absolute paths were ever stored";
}

TEST_F(ApprovedLocationsTest, AccessNeedsReadWriteAndEnter) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    const fs::path readOnly = folder("ReadOnly");
    // Read and enter without write: the folder can be found and listed, yet access is refused
    // because files could not be written there.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(resolveBookmark(readOnly), readOnly.string()) << "it still resolves";
    EXPECT_FALSE(startAccessing(readOnly.string()));
    EXPECT_TRUE(startAccessing(folder("Writable").string()));
    // A bookmark that did not resolve can be passed straight on and simply gives no access.
    EXPECT_FALSE(startAccessing(std::nullopt));
    fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(ApprovedLocationsTest, ListOfAnotherKindIsLeftAlone) {
    // A string sits where the list belongs. It reads as no list, but adding must fail instead of
    // replacing a value it does not understand.
    ASSERT_TRUE(SettingsSuite().setObject("not a list", kApprovedLocationsKey).ok());
    const std::string before = readSettingsFile();
    EXPECT_FALSE(storedBookmarks());
    EXPECT_FALSE(appendApprovedLocation(folder("Card")).ok());
    EXPECT_EQ(readSettingsFile(), before);
}

// Adding reads the list, extends it and writes it back, so two processes without a common lock
// could each overwrite the other's entry.
TEST_F(ApprovedLocationsTest, TwoProcessesAddingAtOnceKeepEveryFolder) {
    constexpr int kEach = 15;
    std::vector<fs::path> mine, theirs;
    // All folders are made before the fork, which leaves only the adding itself to overlap.
    for (int i = 0; i < kEach; ++i) {
        mine.push_back(folder("parent" + std::to_string(i)));
        theirs.push_back(folder("child" + std::to_string(i)));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither goes on with the other tests nor runs
    // TearDown, which would remove the folders while the parent still uses them.
    if (child == 0) {
        bool ok = true;
        // The call stands before the && so that one failure does not skip the remaining folders.
        for (const auto& path : theirs) ok = appendApprovedLocation(path).ok() && ok;
        ::_exit(ok ? 0 : 1);
    }
    for (const auto& path : mine) EXPECT_TRUE(appendApprovedLocation(path).ok());
    int status = 0;
    // The list is read only after the child has ended; before that some of its entries could still
    // be missing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto list = stored();
    EXPECT_EQ(list.size(), 2u * kEach);
    for (const auto& group : {mine, theirs}) {
        // The two groups may be mixed in any way, so each is looked for as a subsequence. With
        // parent0, child0, parent1 the parent's iterator moves at the first, waits at the second
        // and moves at the third. It reaches the end only if no folder is missing or out of order.
        auto next = group.begin();
        for (const auto& entry : list) {
            // The end is tested first, because entries of the other process can follow the last
            // match.
            if (next != group.end() && entry == next->string()) ++next;
        }
        EXPECT_EQ(next, group.end()) << "each process's folders are all there, in its order";
    }
}

TEST_F(ApprovedLocationsTest, FileUrlTextKeepsEveryNameOnOneLine) {
    const fs::path card = folder("My Card");
    // An existing folder gets a slash at the end and a path that does not exist gets none. Slashes
    // stay, while a space becomes %20, a line break %0A, a quote %22 and the percent sign itself
    // %25, so the text can be turned back into the path.
    const struct {
        std::optional<std::string> path;
        std::string text;
    } cases[] = {
        {std::nullopt, "(null)"},
        {"/", "file:///"},
        {card.string(), "file://" + (root / "media").string() + "/My%20Card/"},
        {"/no/such/file.wav", "file:///no/such/file.wav"},
        {"/a\nb\"c%d", "file:///a%0Ab%22c%25d"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileUrlText(c.path), c.text);
}

}  // namespace
