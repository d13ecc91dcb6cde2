/*
 * Checks the three-way judgement of a selection: it qualifies, falls short, or stays undecided.
 * Files are sorted by name and leading bytes, and the likely ones go to a probe that may return
 * nothing when it cannot judge a file. The probes here are lambdas that count, sleep or decline,
 * which shows the order of probing, the effect of the time budget and the weight of an unjudged
 * file. The small files on disk serve the sorting step; their contents are not real media.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ext_fixture.h"
#include "selection_qualification.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SelectionQualification : public testing::ExtTest {
protected:
    // Writes into the test's work folder and closes the file before returning, so the path can be
    // read at once. A name used twice overwrites the earlier file.
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(work / name, std::ios::binary) << bytes;
        return (work / name).string();
    }
};

TEST_F(SelectionQualification, KindFromNameAndFirstBytes) {
    fs::create_directories(work / "folder.mov");
    // Name and bytes are weighed together: movie-like bytes under .bin give unknown, while a .mp4
    // name on an empty file gives notMedia. The length of 12 keeps the leading zero bytes of
    // take.bin.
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

TEST_F(SelectionQualification, ProbesTheLikeliestFirstAndStopsAtTheAnswer) {
    std::vector<std::string> selection;
    for (int i = 0; i < 199; ++i) selection.push_back(file("C" + std::to_string(i) + ".MP4", "x"));
    selection.push_back(file("notes.txt", "text"));
    selection.push_back(file("ZOOM0001.WAV", "x"));
    std::vector<std::string> probed;
    // The return type is spelled out because the lambda would otherwise deduce plain TrackKinds,
    // not the optional.
    auto probe = [&](const std::string& path) -> std::optional<TrackKinds> {
        probed.push_back(path);
        return TrackKinds{path.find(".MP4") != std::string::npos, true};
    };
    // The WAV stands behind 199 movies and a text file, so two probes show that selection order is
    // not followed blindly.
    EXPECT_EQ(qualifySelection(selection, 10s, probe), Qualification::qualifies);
    EXPECT_EQ(probed.size(), 2u);

    // Movies only: each is opened once, nothing that cannot be media is.
    probed.clear();
    // Without the WAV no movie can settle the answer, so the 199 are probed to the end, and
    // notes.txt is left out.
    selection.pop_back();
    EXPECT_EQ(qualifySelection(selection, 10s, probe), Qualification::fallsShort);
    EXPECT_EQ(probed.size(), 199u);
}

TEST_F(SelectionQualification, AfterTheBudgetTheAnswerComesFromWhatWasProbed) {
    std::vector<std::string> selection;
    for (int i = 0; i < 20; ++i) selection.push_back(file("C" + std::to_string(i) + ".MP4", "x"));
    int probes = 0;
    auto slowProbe = [&](const std::string&) -> std::optional<TrackKinds> {
        ++probes;
        std::this_thread::sleep_for(40ms);
        return TrackKinds{true, true};
    };
    // At 40 ms a probe, starts fall near 0, 40 and 80 ms, and the next would come after the 100 ms
    // budget. The twenty files would need 800 ms.
    EXPECT_EQ(qualifySelection(selection, 100ms, slowProbe), Qualification::fallsShort);
    EXPECT_LE(probes, 3);

    // However late, a movie and a recording are both looked at.
    probes = 0;
    // One file of each likely kind is probed even with no budget at all, so a plain pair does not
    // depend on the machine's speed.
    const std::vector<std::string> pair = {selection.front(), file("ZOOM0001.WAV", "x")};
    EXPECT_EQ(qualifySelection(pair, 0ms, [&](const std::string& path) -> std::optional<TrackKinds> {
        ++probes;
        return TrackKinds{path.find(".MP4") != std::string::npos, true};
    }), Qualification::qualifies);
    EXPECT_EQ(probes, 2);
}

// A probe that cannot judge some files (the quick menu program's container
// reader) leaves the answer open only where those files could still change it.
TEST_F(SelectionQualification, FilesTheProbeCannotJudgeLeaveTheAnswerOpen) {
    const std::string movie = file("C0001.MP4", "x"), recording = file("ZOOM0001.WAV", "x"),
                      otherMovie = file("C0002.MTS", "x"), otherRecording = file("take.mp3", "x");
    // ends_with is case-sensitive, so the upper-case names of the fixtures matter. The .MTS and
    // .mp3 files fall through to nullopt.
    auto readsMp4AndWav = [](const std::string& path) -> std::optional<TrackKinds> {
        if (path.ends_with(".MP4")) return TrackKinds{true, true};
        if (path.ends_with(".WAV")) return TrackKinds{false, true};
        return std::nullopt;
    };
    // Judged files win: a readable movie and recording qualify whatever else is selected. If one
    // half is missing, an unjudged file could still supply it and the answer is undecided.
    // notes.txt cannot, since it is ruled out before probing, so that selection falls short.
    const struct {
        std::vector<std::string> selection;
        Qualification answer;
    } cases[] = {
        {{movie, recording}, Qualification::qualifies},
        {{otherMovie, movie, otherRecording, recording}, Qualification::qualifies},
        {{otherMovie, recording}, Qualification::undecided},
        {{movie, otherRecording}, Qualification::undecided},
        {{movie, file("notes.txt", "text")}, Qualification::fallsShort},
        {{otherMovie}, Qualification::undecided},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qualifySelection(c.selection, 10s, readsMp4AndWav), c.answer) << c.selection.front();

    // Once the budget is spent the answer is given without the files left over.
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i) many.push_back(file("D" + std::to_string(i) + ".MTS", "x"));
    auto slowAndBlind = [](const std::string&) -> std::optional<TrackKinds> {
        std::this_thread::sleep_for(40ms);
        return std::nullopt;
    };
    // A single unjudged .MTS gave undecided above; here the budget ends with files still unprobed,
    // and the answer becomes fallsShort.
    EXPECT_EQ(qualifySelection(many, 100ms, slowAndBlind), Qualification::fallsShort);
}

}  // namespace
}  // namespace brindle::ext
