// dubext-menu, the program the file managers ask at every selection change,
// against `dubext menu`: the same answer for every selection, whether it reads
// the files' containers itself or hands the selection over.
#include <gtest/gtest.h>

#include <fstream>

#include "ext_fixture.h"
#include "media_fixtures.h"

namespace brindle::ext {
namespace {

using testing::ExtTest;
using testing::runDubext;
using testing::runProgramCapturing;

class MenuProgram : public ExtTest {};

// Runs both programs on the same arguments and compares their output, first with no approved
// location and then with `work` approved. The selections cover containers the quick program reads
// itself, ones it hands over, a file that is not media and no files at all.
TEST_F(MenuProgram, AnswersAsDubextMenuDoes) {
    using media::testing::fixture;
    using media::testing::join;
    using media::testing::lavfi;
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    const std::string movie = place(scene.movie, "C0001.MP4");
    const std::string recording = place(scene.recording, "ZOOM0001.WAV");
    const std::string silent = place(testing::silentMovie(), "silent.mov");
    // Containers only the media layer reads: the quick program hands these over.
    const std::string otherMovie = place(
        fixture("menu-take.mkv", join({lavfi("testsrc=size=64x48:rate=25:duration=1"),
                                       lavfi("sine=duration=1"), {"-c:v", "mpeg4", "-c:a", "flac", "-shortest"}})),
        "take.mkv");
    const std::string otherRecording = place(fixture("menu-take.mp3", lavfi("sine=duration=1")), "take.mp3");
    const std::string text = (work / "notes.txt").string();
    std::ofstream(text) << "not media\n";

    const std::vector<std::vector<std::string>> selections = {
        {movie, recording}, {recording, text, movie}, {movie, movie}, {silent, recording},
        {otherMovie, recording}, {movie, otherRecording}, {otherMovie, text}, {text}, {}};
    // Runs one selection through both programs; the full one takes the same arguments after the
    // word `menu`. Returns the quick program's output so that a caller can look into it further.
    auto compare = [&](const std::vector<std::string>& head, const std::vector<std::string>& files) {
        std::vector<std::string> arguments = head;
        arguments.insert(arguments.end(), files.begin(), files.end());
        std::vector<std::string> full = {"menu"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        const testing::RunResult quick = runProgramCapturing(BRINDLE_DUBEXT_MENU, arguments),
                                 expected = runDubext(full);
        EXPECT_EQ(quick.status, 0) << quick.err;
        EXPECT_EQ(quick.out, expected.out);
        return quick.out;
    };
    // Nothing is approved yet, so these runs compare the answers for a target outside every
    // location.
    for (const auto& files : selections) compare({"--json", "--target", work.string(), "--"}, files);
    approve(work.string());
    for (const auto& files : selections) {
        SCOPED_TRACE(files.empty() ? "no files" : files.front());
        compare({"--json", "--target", work.string(), "--"}, files);
        // Without `--json` and `--target` the plain output and the default target are compared
        // too.
        compare({"--"}, files);
    }
    // Two equal answers could both be wrong, so one is checked for its content: a Matroska movie,
    // which the quick program hands over, must still lead to the replace item.
    EXPECT_NE(compare({"--json", "--"}, {otherMovie, recording}).find("REPLACE FULL AUDIO"), std::string::npos);
    // A fitting selection with a target that the approval of `work` does not cover.
    compare({"--json", "--target", root.string(), "--"}, {movie, recording});
}

// Help ends with 0, a usage error with 2; `--target` without a value after it is such an error.
TEST_F(MenuProgram, UsageErrorsAndHelp) {
    EXPECT_EQ(runProgramCapturing(BRINDLE_DUBEXT_MENU, {"--help"}).status, 0);
    EXPECT_EQ(runProgramCapturing(BRINDLE_DUBEXT_MENU, {"--no-such-option"}).status, 2);
    EXPECT_EQ(runProgramCapturing(BRINDLE_DUBEXT_MENU, {"--target"}).status, 2);
}

}  // namespace
}  // namespace brindle::ext
