/*
 * Checks how a file selection is judged to hold both a movie and an audio-only recording. Files
 * are first sorted cheaply by name and leading bytes, then opened through a probe the caller
 * passes in. The tests pass counting probes, so they can check how many files are opened as well
 * as the answer. A time budget limits the probing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ext_fixture.h"
#include "quick_selection_test.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class QuickSelectionTest : public testing::ExtTest {
protected:
    // The unnamed stream is destroyed at the end of its statement, so the bytes are on disk before
    // the path is returned.
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(work / name, std::ios::binary) << bytes;
        return (work / name).string();
    }
};

TEST_F(QuickSelectionTest, KindFromNameAndFirstBytes) {
    fs::create_directories(work / "folder.mov");
    // A media extension is not enough: an empty file, a folder and a missing path are all
    // notMedia. take.bin needs its explicit length of 12, because a literal starting with a zero
    // byte would otherwise make an empty string.
    const struct {
        std::string path;
        LikelyKind kind;
    } cases[] = {
        {file("C0001.MP4", "x"), LikelyKind::movie},
        {file("zoom.WAV", "x"), LikelyKind::audio},
        {file("take.bin", std::string("\0\0\0\x18" "ftypmp42", 12)), LikelyKind::unknown},
        {file("rec.dat", "RIFF\x24\0\0\0WAVE"), LikelyKind::unknown},
        {file("notes.txt", "not media\n"), LikelyKind::notMedia},
        {file("photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF"), LikelyKind::notMedia},
        {file("empty.mp4", ""), LikelyKind::notMedia},
        {(work / "folder.mov").string(), LikelyKind::notMedia},
        {(work / "missing.wav").string(), LikelyKind::notMedia},
    };
    for (const auto& c : cases) EXPECT_EQ(likelyKind(c.path), c.kind) << c.path;
}

TEST_F(QuickSelectionTest, ProbesTheLikeliestFirstAndStopsAtTheAnswer) {
    std::vector<std::string> selection;
    for (int i = 0; i < 199; ++i) selection.push_back(file("C" + std::to_string(i) + ".MP4", "x"));
    selection.push_back(file("notes.txt", "text"));
    selection.push_back(file("ZOOM0001.WAV", "x"));
    std::vector<std::string> probed;
    auto probe = [&](const std::string& path) {
        probed.push_back(path);
        return TrackKinds{path.find(".MP4") != std::string::npos, true};
    };
    // The only recording is last of 201 paths, so two probes are enough only if a likely movie and
    // a likely audio file are tried before the other movies.
    EXPECT_TRUE(holdsMovieAndAudioOnly(selection, 10s, probe));
    EXPECT_EQ(probed.size(), 2u);

    // Movies only: each is opened once, nothing that cannot be media is.
    probed.clear();
    // Takes away the WAV. notes.txt stays in the selection but is not probed, hence 199 and not
    // 200.
    selection.pop_back();
    EXPECT_FALSE(holdsMovieAndAudioOnly(selection, 10s, probe));
    EXPECT_EQ(probed.size(), 199u);
}

TEST_F(QuickSelectionTest, AfterTheBudgetTheAnswerComesFromWhatWasProbed) {
    std::vector<std::string> selection;
    for (int i = 0; i < 20; ++i) selection.push_back(file("C" + std::to_string(i) + ".MP4", "x"));
    int probes = 0;
    auto slowProbe = [&](const std::string&) {
        ++probes;
        std::this_thread::sleep_for(40ms);
        return TrackKinds{true, true};
    };
    // Probes of 40 ms start at about 0, 40 and 80 ms; a fourth would start past the 100 ms budget.
    // Slow machines may manage fewer, so the count is only bounded above.
    EXPECT_FALSE(holdsMovieAndAudioOnly(selection, 100ms, slowProbe));
    EXPECT_LE(probes, 3);

    // However late, a movie and a recording are both looked at.
    probes = 0;
    // A budget of zero is already spent at the start, yet both files must be probed for the answer
    // to be true.
    const std::vector<std::string> pair = {selection.front(), file("ZOOM0001.WAV", "x")};
    EXPECT_TRUE(holdsMovieAndAudioOnly(pair, 0ms, [&](const std::string& path) {
        ++probes;
        return TrackKinds{path.find(".MP4") != std::string::npos, true};
    }));
    EXPECT_EQ(probes, 2);
}

}  // namespace
}  // namespace brindle::ext
