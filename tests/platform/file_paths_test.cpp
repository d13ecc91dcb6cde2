/*
 * Checks with small tables how a path is split into its folder, its last component and a name
 * without extension. Folder and last component have to agree about trailing slashes: /card/clips/
 * gives /card and clips.
 */
#include "file_paths.h"

#include <gtest/gtest.h>

namespace brindle::platform {
namespace {

TEST(FilePaths, FolderOfAPathIsWhatDirnameGives) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"take.mov", "."},            // a bare name lies in the current folder
        {"", "."},
        {"/take.mov", "/"},           // an entry of the root folder
        {"/", "/"},
        {"//take.mov", "/"},
        {"/card/take.mov", "/card"},
        {"/card/clips/", "/card"},    // trailing slashes are ignored
        {"/card//take.mov", "/card"},
        {"card/take.mov", "card"},
        {"./take.mov", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(folderOf(c.path), c.folder) << '"' << c.path << '"';
}

// The root has nothing left once its slash is ignored, so it stands for itself, while an empty
// path stays empty.
TEST(FilePaths, LastComponentIgnoresTrailingSlashes) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/card/take.mov", "take.mov"}, {"take.mov", "take.mov"}, {"/card/clips/", "clips"},
        {"/", "/"},                     {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lastPathComponent(c.path), c.name) << '"' << c.path << '"';
}

// Only the last extension goes, so take.1.mov keeps its .1, and a dot that starts the name begins
// no extension.
TEST(FilePaths, DeletingTheExtensionKeepsALeadingDot) {
    const struct {
        const char* name;
        const char* stem;
    } cases[] = {
        {"take.1.mov", "take.1"}, {"take", "take"}, {".hidden", ".hidden"}, {".hidden.mov", ".hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(deletingPathExtension(c.name), c.stem) << c.name;
}

}  // namespace
}  // namespace brindle::platform
