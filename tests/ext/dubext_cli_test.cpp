/*
 * Runs the dubext commands with real files and checks what a user or a script gets from them: exit
 * status, text or JSON, and the files left in the folder. A test places its movies and recordings
 * in the work folder, stores a strength and approves folders as needed, and then calls runDubext,
 * which reads those settings; they have to be stored before the call. The expected statuses are 0
 * for success, 1 for a failure such as an existing output, 2 for wrong usage, 3 when nothing could
 * be matched or used, and 4 when a strength or an approved folder is missing.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ext_fixture.h"
#include "media_asset.h"
#include "media_fixtures.h"
#include "music_scene.h"
#include "settings_suite.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using testing::Cut;
using testing::ExtTest;
using testing::runDubext;

class DubextCommandLine : public ExtTest {};

TEST_F(DubextCommandLine, ExitStatusesOfUsageErrorsAndHelp) {
    // Help succeeds wherever it is asked for, even next to options that contradict each other,
    // such as --quiet and --debug. A command that lacks its files or folder is a usage error,
    // while listing the locations succeeds with none approved.
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{}, 2},
        {{"--help"}, 0},
        {{"sync", "--help"}, 0},
        {{"menu", "--help"}, 0},
        {{"match", "--help"}, 0},
        {{"frobnicate"}, 2},
        {{"sync", "--no-such-option"}, 2},
        {{"sync"}, 2},
        {{"sync", "--notify", "--target", "/tmp", "--"}, 2},
        {{"match", "only-one-file"}, 2},
        {{"match", "--strength", "strong", "a", "b"}, 2},
        {{"fingerprint"}, 2},
        {{"locations"}, 0},
        {{"--version"}, 0},
        {{"sync", "--dry-run", "--json", "--quiet", "--debug", "--help"}, 0},
        {{"locations", "--json"}, 0},
        {{"remove-location"}, 2},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += a + " ";
        EXPECT_EQ(runDubext(c.arguments).status, c.status) << shown;
    }
}

TEST_F(DubextCommandLine, MenuJsonIsOneObjectWithTitleAndAction) {
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    // Quotes and a line break in a selected name must neither break the JSON nor change the
    // answer.
    const std::string movie = place(scene.movie, "-dash \"quoted\"\nname.mp4");
    const std::string recording = place(scene.recording, "rec.wav");

    // Parsing the whole of standard output throws if anything stands before or after the object,
    // so this also proves that nothing else is printed.
    auto menu = [&](std::vector<std::string> files) {
        std::vector<std::string> arguments = {"menu", "--json", "--target", work.string(), "--"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        const auto result = runDubext(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return nlohmann::json::parse(result.out);
    };
    const char* addLocation = "Add this location to Brindle Dubber approved locations before syncing!";
    const char* selectMore = "Select at least One Video and One audio Clip to use Brindle Now!";
    nlohmann::json item = menu({movie, recording});
    // Comparing whole objects makes an additional key fail as well as a missing one. Until the
    // folder is approved, the item and its background variant both ask for that.
    EXPECT_EQ(item, nlohmann::json({{"title", addLocation},
                                    {"action", "add-location"},
                                    {"background_title", addLocation},
                                    {"background_action", "add-location"}}));
    approve(work.string());
    item = menu({movie, recording});
    // With the folder approved, the title depends on the selection. The background title does not:
    // it asks for files although a movie and a recording are selected.
    EXPECT_EQ(item, nlohmann::json({{"title", "REPLACE FULL AUDIO WITH H.Q. AUDIO"},
                                    {"action", "sync"},
                                    {"background_title", selectMore},
                                    {"background_action", "sync"}}));
    item = menu({recording});
    // A recording alone changes the title only; the action remains sync.
    EXPECT_EQ(item["title"], selectMore);
    EXPECT_EQ(item["action"], "sync");
}

TEST_F(DubextCommandLine, SyncWithoutApprovedLocationSaysHowToApproveOne) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    const std::string text = (work / "a.txt").string();
    std::ofstream(text) << "x";
    // Neither a strength nor a folder: both are said at once.
    const auto result = runDubext({"sync", text});
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find("run dubhost, or dubhost --strength 0.5"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("dubext add-location DIR"), std::string::npos) << result.err;
    // With a strength stored, the message about the folder must still appear and the status stays
    // 4.
    storeStrength(0.5);
    const auto noFolder = runDubext({"sync", text});
    EXPECT_EQ(noFolder.status, 4);
    EXPECT_NE(noFolder.err.find("dubext add-location DIR"), std::string::npos) << noFolder.err;

    // A folder that does not exist is a failure, 1, and not a usage error, 2, because the command
    // itself was well formed.
    EXPECT_EQ(runDubext({"add-location", (work / "missing").string()}).status, 1);
    EXPECT_EQ(runDubext({"add-location", work.string()}).status, 0);
    const auto listed = runDubext({"locations"});
    EXPECT_NE(listed.out.find(fs::canonical(work).string() + "\tresolves\taccessible"), std::string::npos)
        << listed.out;
}

TEST_F(DubextCommandLine, ApprovedFoldersAreAddedOnceListedAndRemoved) {
    // The program prints the resolved path, so the expected text is built from the canonical one;
    // a link in the path of the temporary folder would otherwise make them differ.
    const std::string card = fs::canonical(work).string();
    fs::create_directories(work / "DCIM");
    fs::create_directories(root / "gone");
    const std::string gone = fs::canonical(root / "gone").string();
    // The steps run in order on one list of folders, and later ones rely on earlier ones. DCIM
    // cannot be removed because it is covered by the card's folder and was never added itself. The
    // failing steps leave standard output empty, their reason being meant for standard error.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;  // the whole of standard output
    } steps[] = {
        {{"add-location", work.string()}, 0, "Approved " + card + ".\n"},
        {{"add-location", work.string() + "/"}, 0, card + " is already approved; nothing was added.\n"},
        {{"add-location", (work / "DCIM").string()}, 0,
         card + "/DCIM is already approved: it lies inside the approved folder " + card + ". Nothing was added.\n"},
        {{"add-location", gone}, 0, "Approved " + gone + ".\n"},
        {{"remove-location", (work / "DCIM").string()}, 1, ""},
        {{"remove-location", (work / "missing").string()}, 1, ""},
        {{"remove-location"}, 2, ""},
    };
    for (const auto& step : steps) {
        const auto run = runDubext(step.arguments);
        EXPECT_EQ(run.status, step.status) << step.arguments[0] << " " << run.err;
        EXPECT_EQ(run.out, step.out) << run.err;
    }
    // Deleted only after it was approved, so the list holds a folder that no longer resolves. It
    // must still be listed, with both flags false, and it must still be removable by its path.
    fs::remove(gone);

    const auto listed = runDubext({"locations", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // dump() adds the quotes and escapes, so the paths can be inserted into the JSON text as they
    // are.
    EXPECT_EQ(nlohmann::json::parse(listed.out),
              nlohmann::json::parse(R"({"locations": [
                  {"path": )" + nlohmann::json(card).dump() + R"(, "resolves": true, "accessible": true},
                  {"path": )" + nlohmann::json(gone).dump() + R"(, "resolves": false, "accessible": false}]})"));

    const auto removed = runDubext({"remove-location", gone});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "Removed " + gone + " from the approved folders.\n");
    EXPECT_EQ(runDubext({"remove-location", work.string()}).status, 0);
    // An empty list remains an array; a script can go through it without asking whether the key is
    // there.
    EXPECT_EQ(nlohmann::json::parse(runDubext({"locations", "--json"}).out),
              nlohmann::json::parse(R"({"locations": []})"));
}

TEST_F(DubextCommandLine, SyncSaysWhyEachItemWasSkipped) {
    approve(work.string());
    storeStrength(0.5);
    // The line break in this name has to appear as a backslash and an n in the summary, so that
    // each skipped item takes exactly one line.
    const std::string text = (work / "line\nbreak.txt").string();
    std::ofstream(text) << "not media";
    fs::create_directories(work / "folder");
    const auto result =
        runDubext({"sync", "--", text, (work / "folder").string(), (work / "missing.wav").string()});
    EXPECT_EQ(result.status, 3) << result.err;
    // The whole output is compared, so the items have to come in the order in which they were
    // given, with the line about the missing movie last.
    const std::string expected = (work / "line\\nbreak.txt").string() + ": skipped (no sound track)\n" +
                                 (work / "folder").string() + ": skipped (a folder: select the files in it)\n" +
                                 (work / "missing.wav").string() + ": skipped (no such file)\n" +
                                 "No movie (a file with picture and sound) was selected.\n";
    EXPECT_EQ(result.out, expected);
}

// Every output path under a folder, to check that nothing was written.
std::vector<std::string> outputsUnder(const fs::path& folder) {
    // Finds outputs by the marker in their names, whoever wrote them and at any depth. The
    // iterator gives no fixed order, so a caller that expects more than one path has to sort the
    // result.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find("_AUDIO_REPLACED_") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

// Card is approved, Card2 (a name Card is a prefix of) is not. A movie is
// used only when it and the folder a new movie would go to are inside Card.
TEST_F(DubextCommandLine, SyncLeavesOutFilesOutsideTheApprovedFolders) {
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    // The second name starts with the first, so comparing paths as plain text would take Card2 for
    // a part of Card. Its space and quote test the command printed for the user to copy.
    const fs::path card = work / "Card", other = work / "Card2 it's";
    fs::create_directories(card);
    fs::create_directories(other);
    fs::copy_file(scene.movie, other / "take.mp4");
    fs::copy_file(scene.movie, card / "take.mp4");
    fs::copy_file(scene.recording, card / "rec.wav");
    // The two links break one condition each. The first lies in Card but leads to a movie outside;
    // the second leads to a movie in Card, but a new movie beside the link would go outside.
    fs::create_symlink(other / "take.mp4", card / "link out.mp4");
    fs::create_symlink(card / "take.mp4", other / "link in.mp4");
    approve(card.string());
    storeStrength(0.5);
    // A quote inside single quotes is written for the shell by closing them, adding an escaped
    // quote and opening them again, so it's becomes it'\''s.
    const std::string quotedOther = "'" + fs::canonical(work).string() + "/Card2 it'\\''s'";

    for (const fs::path& movie : {other / "take.mp4", card / "link out.mp4", other / "link in.mp4"}) {
        SCOPED_TRACE(movie.string());
        const auto result = runDubext({"sync", "--", movie.string(), (card / "rec.wav").string()});
        EXPECT_EQ(result.status, 4) << result.out << result.err;
        // The file is named as the user gave it, even if it is a link, while the folder to approve
        // is the resolved one. All three cases lead to Card2.
        EXPECT_NE(result.err.find("not used:\n    " + movie.string() + "\n"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("dubext add-location " + quotedOther + "\n"), std::string::npos) << result.err;
        EXPECT_EQ(outputsUnder(work), std::vector<std::string>{});
    }

    // Only files outside: the job does not even start.
    const auto none = runDubext({"sync", "--", (other / "take.mp4").string()});
    EXPECT_EQ(none.status, 4);
    EXPECT_EQ(none.out, "");

    // The approved files are used; the status still says that some need approving.
    const auto mixed = runDubext({"sync", "--", (card / "take.mp4").string(), (other / "take.mp4").string(),
                                  (card / "rec.wav").string()});
    // Status 4 takes precedence over the success of the approved movie, so a script learns that
    // part of its selection was left out.
    EXPECT_EQ(mixed.status, 4);
    EXPECT_NE(mixed.err.find("not used:\n    " + (other / "take.mp4").string() + "\n"), std::string::npos)
        << mixed.err;
    EXPECT_EQ(outputsUnder(work), std::vector<std::string>{(card / "take_AUDIO_REPLACED_.MOV").string()})
        << mixed.out;
}

// What a script learns from the status alone: one row per situation, each in a
// folder and with settings of its own. "{dir}" stands for the row's folder,
// which holds take.mp4 and second.mp4 (the same movie), rec.wav (its
// recording) and decoy.wav (a recording of something else).
TEST_F(DubextCommandLine, ExitStatusSaysWhatBecameOfTheMovies) {
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    // Each row is a complete situation, so rows can be added or moved without affecting the
    // others.
    const struct {
        const char* name;
        bool strength;  // a strength is stored
        bool approved;  // the row's folder is approved (else an unrelated one is, or none)
        bool anyApproved;
        // A file of the user's already has the name that the output for second.mp4 would get.
        bool secondOutputExists;
        std::vector<std::string> arguments;
        int status;
        const char* says;  // on standard output or error
        // The names of all outputs found afterwards, sorted. In the row
        // output-existed-other-written, the one for second.mp4 is the user's own file and not
        // something the program wrote.
        std::vector<std::string> written;
    } rows[] = {
        {"all-written", true, true, true, false, {"sync", "--", "{dir}/take.mp4", "{dir}/second.mp4", "{dir}/rec.wav"},
         0, "take_AUDIO_REPLACED_.MOV\n", {"second_AUDIO_REPLACED_.MOV", "take_AUDIO_REPLACED_.MOV"}},
        {"no-match", true, true, true, false, {"sync", "--", "{dir}/take.mp4", "{dir}/decoy.wav"},
         3, "take.mp4: not written (no match)\n", {}},
        {"only-movies", true, true, true, false, {"sync", "--", "{dir}/take.mp4", "{dir}/second.mp4"},
         3, "second.mp4: not written (no audio-only file selected)\n", {}},
        {"only-recordings", true, true, true, false, {"sync", "--", "{dir}/rec.wav"},
         3, "No movie (a file with picture and sound) was selected.\n", {}},
        {"folder-instead-of-files", true, true, true, false, {"sync", "--", "{dir}"},
         3, ": skipped (a folder: select the files in it)\n", {}},
        {"strength-not-set", false, true, true, false, {"sync", "--", "{dir}/take.mp4", "{dir}/rec.wav"},
         4, "Set it: run dubhost, or dubhost --strength 0.5\n", {}},
        {"no-folder-approved", true, false, false, false, {"sync", "--", "{dir}/take.mp4", "{dir}/rec.wav"},
         4, "dubext add-location DIR\n", {}},
        {"outside-the-approved-folder", true, false, true, false, {"sync", "--", "{dir}/take.mp4", "{dir}/rec.wav"},
         4, "Not in an approved folder, so not used:\n", {}},
        {"output-existed-other-written", true, true, true, true,
         {"sync", "--", "{dir}/take.mp4", "{dir}/second.mp4", "{dir}/rec.wav"},
         1, "not written: output file already exists: ", {"second_AUDIO_REPLACED_.MOV", "take_AUDIO_REPLACED_.MOV"}},
        {"dry-run", true, true, true, false, {"sync", "--dry-run", "--", "{dir}/take.mp4", "{dir}/rec.wav"},
         0, " (dry run: not written)\n", {}},
        {"usage-error", true, true, true, false, {"sync", "--notify"}, 2, "No file was selected", {}},
        {"match", true, true, true, false, {"match", "{dir}/take.mp4", "{dir}/rec.wav"}, 0, "score: ", {}},
        {"match-no-match", true, true, true, false, {"match", "{dir}/take.mp4", "{dir}/decoy.wav"}, 3, "no match\n", {}},
        {"match-missing-file", true, true, true, false, {"match", "{dir}/take.mp4", "{dir}/gone.wav"},
         1, "gone.wav: could not be analysed: no such file\n", {}},
        {"match-strength-not-set", false, true, true, false, {"match", "{dir}/take.mp4", "{dir}/rec.wav"},
         4, "run dubhost, or dubhost --strength 0.5\n", {}},
    };
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = work / row.name;
        fs::create_directories(dir);
        // Every row gets all four files, though most commands name only some of them; a file that
        // was not named must have no influence.
        for (const auto& [source, name] : {std::pair{scene.movie, "take.mp4"}, std::pair{scene.movie, "second.mp4"},
                                           std::pair{scene.recording, "rec.wav"},
                                           std::pair{testing::decoyRecording(), "decoy.wav"}})
            fs::copy_file(source, dir / name);
        if (row.secondOutputExists) std::ofstream(dir / "second_AUDIO_REPLACED_.MOV") << "the user's own file";
        ::setenv("XDG_CONFIG_HOME", (root / ("config-" + std::string(row.name))).c_str(), 1);
        // Done only after XDG_CONFIG_HOME points to the row's own folder, so a strength or an
        // approved folder never carries over to the next row.
        if (row.strength) storeStrength(0.5);
        if (row.approved) approve(dir.string());
        else if (row.anyApproved) approve(root.string() + "/config-" + row.name);

        std::vector<std::string> arguments;
        for (std::string argument : row.arguments) {
            // Replaces one placeholder per argument; 5 is the length of {dir}. In the row
            // folder-instead-of-files the argument consists of nothing else, so the folder itself
            // is passed.
            if (const auto at = argument.find("{dir}"); at != std::string::npos) argument.replace(at, 5, dir.string());
            arguments.push_back(argument);
        }
        const auto result = runDubext(arguments);
        EXPECT_EQ(result.status, row.status) << result.out << result.err;
        // Both streams are searched together, so the table does not say which one a message
        // belongs to.
        EXPECT_NE((result.out + result.err).find(row.says), std::string::npos) << result.out << result.err;
        std::vector<std::string> written;
        for (const std::string& path : outputsUnder(dir)) written.push_back(fs::path(path).filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, row.written);
        // Finding the name in the listing is not enough: the content must still be the user's, not
        // that of a new movie.
        if (row.secondOutputExists) {
            std::ifstream kept(dir / "second_AUDIO_REPLACED_.MOV");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own file");
        }
    }
}

// sync --json is one document that says what the folder then holds; a dry run
// reports the same pairing and leaves the folder as it was.
TEST_F(DubextCommandLine, SyncJsonMatchesWhatWasWrittenAndADryRunWritesNothing) {
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    const std::string movie = place(scene.movie, "take.mp4");
    const std::string second = place(scene.movie, "second.mp4");
    const std::string recording = place(scene.recording, "rec.wav");
    const std::string text = (work / "notes.txt").string();
    std::ofstream(text) << "not media";
    std::ofstream(work / "second_AUDIO_REPLACED_.MOV") << "the user's own file";
    approve(work.string());
    storeStrength(0.5);
    // Sorted because a directory iterator gives no fixed order, and the listings before and after
    // are compared as a whole.
    auto folderListing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    const auto before = folderListing();
    const auto dry = runDubext({"sync", "--dry-run", "--json", "--", movie, second, recording, text});
    EXPECT_EQ(dry.status, 1) << "the existing output would stop the second movie";
    EXPECT_EQ(folderListing(), before);
    // With --json the report has to be all there is on standard output, as any other text would
    // make the parsing throw.
    const auto planned = nlohmann::json::parse(dry.out);
    EXPECT_TRUE(planned["dry_run"].get<bool>());
    // The movies are reported in the order given, so index 0 is take.mp4 and index 1 is
    // second.mp4, the one whose output name is taken.
    EXPECT_EQ(planned["movies"][0]["outcome"], "would-write");
    EXPECT_EQ(planned["movies"][1]["outcome"], "output-exists");

    const auto run = runDubext({"sync", "--json", "--", movie, second, recording, text});
    EXPECT_EQ(run.status, 1) << run.err;
    const auto report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["status"], 1);
    ASSERT_EQ(report["movies"].size(), 2u) << run.out;
    // The movie that is not written carries the full pairing too: its recording, its offset and
    // the path of the output that stood in its way.
    for (const auto& m : report["movies"]) {
        SCOPED_TRACE(m.dump());
        EXPECT_EQ(m["recording"], recording);
        // The tolerance is one landmark frame, 192 samples at 8000 per second, or 0.024 s.
        EXPECT_NEAR(m["offset_seconds"].get<double>(), 6.0, 0.024);
        EXPECT_TRUE(m["drift_ppm"].is_number());
        EXPECT_EQ(m["written"].get<bool>(), m["outcome"] == "written");
        // Holds for both movies, for the second because the user's file is there. That a path
        // exists therefore does not mean the run wrote it; the written flag says so.
        EXPECT_TRUE(fs::exists(m["output"].get<std::string>()));
    }
    EXPECT_EQ(report["movies"][0]["movie"], movie);
    EXPECT_EQ(report["movies"][0]["outcome"], "written");
    // Compared for equality, without a tolerance: the dry run has to go through the same matching
    // as the real one.
    EXPECT_EQ(report["movies"][0]["offset_seconds"], planned["movies"][0]["offset_seconds"]);
    // The user's file has only a few bytes, so more than 1000 can only be a movie that was really
    // written.
    EXPECT_GT(fs::file_size(report["movies"][0]["output"].get<std::string>()), 1000u);
    EXPECT_EQ(report["movies"][1]["outcome"], "output-exists");
    EXPECT_NE(report["movies"][1]["why"].get<std::string>().find("already exists"), std::string::npos);
    EXPECT_EQ(report["skipped"], nlohmann::json::parse(R"([{"file": ")" + text + R"(", "why": "no sound track"}])"));
}

// --quiet says only what went wrong, on standard error; --verbose gives the
// log lines without the matcher's numeric trace, which --debug adds.
TEST_F(DubextCommandLine, QuietVerboseAndDebugSayAsMuchAsAsked) {
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    const std::string movie = place(scene.movie, "take.mp4");
    const std::string recording = place(scene.recording, "rec.wav");
    approve(work.string());
    storeStrength(0.5);

    const auto quiet = runDubext({"sync", "--quiet", "--", movie, recording});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
    // The same command again. The output of the first run now exists, so this one fails, and
    // --quiet must let the reason through on standard error while standard output stays empty.
    const auto failed = runDubext({"sync", "--quiet", "--", movie, recording});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("rec.wav at +6.000 s, not written: output file already exists: "),
              std::string::npos)
        << failed.err;

    const auto verbose = runDubext({"match", "--verbose", movie, recording});
    const auto debug = runDubext({"match", "--debug", movie, recording});
    EXPECT_NE(verbose.err.find("comparing take.mp4 with rec.wav"), std::string::npos) << verbose.err;
    EXPECT_NE(debug.err.find("comparing take.mp4 with rec.wav"), std::string::npos) << debug.err;
    // The label is searched for in the spelling the matcher logs; with any other spelling this
    // check would pass without proving anything.
    EXPECT_EQ(verbose.err.find("VARIENCE:"), std::string::npos) << verbose.err;
    EXPECT_NE(debug.err.find("VARIENCE:"), std::string::npos) << debug.err;
    // A person reads the offset in seconds, not in the matcher's steps.
    EXPECT_EQ(verbose.out.find("frames"), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find("offset: +6.000 s\n"), std::string::npos) << verbose.out;
}

TEST_F(DubextCommandLine, MatchReportsTheOffsetAsJson) {
    // The camera starts 6 s after the recorder, so the expected offset is 6 / 0.024 = 250 frames.
    const Cut camera{6, 20}, recorder{0, 40};
    const auto scene = testing::sceneFiles(camera, recorder);
    // The strength comes with the command, so nothing has to be stored, and match needs no
    // approved folder.
    const auto result = runDubext({"match", "--json", "--strength", "0.5", scene.movie, scene.recording});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto match = nlohmann::json::parse(result.out);
    EXPECT_TRUE(match["matched"].get<bool>());
    EXPECT_NEAR(match["offset_frames"].get<double>(), testing::trueOffsetFrames(camera, recorder), 1.0);
    EXPECT_NEAR(match["offset_seconds"].get<double>(), 6.0, 0.024);
    for (const char* key : {"movie", "audio", "score", "variance", "drift_ppm", "drift_corrected"})
        EXPECT_TRUE(match.contains(key)) << key;
    EXPECT_FALSE(match.contains("strength")) << "the strength is the setting, not the matcher's figure";

    // Without a match the status is 3, but standard output still holds a JSON object, whose
    // matched field is false.
    const auto decoy = runDubext({"match", "--json", "--strength", "0.5", scene.movie, testing::decoyRecording()});
    EXPECT_EQ(decoy.status, 3);
    EXPECT_FALSE(nlohmann::json::parse(decoy.out)["matched"].get<bool>());

    // A file name that is not UTF-8 still gives valid JSON.
    const std::string latin1 = place(scene.recording, "caf\xe9.wav");
    const auto named = runDubext({"fingerprint", "--json", latin1});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NO_THROW(nlohmann::json::parse(named.out)) << named.out;

    const auto fingerprint = runDubext({"fingerprint", "--json", scene.recording});
    ASSERT_EQ(fingerprint.status, 0);
    const auto report = nlohmann::json::parse(fingerprint.out);
    EXPECT_TRUE(report[0]["cached"].get<bool>());  // analysed by the match above
    EXPECT_EQ(report[0]["samples"].get<uint64_t>(), 40u * 8000u);
    EXPECT_GT(report[0]["landmarks"].get<int>(), 100);
}

// A recorder that dropped 40 ms of sound 14 s in: no single offset fits the
// whole take, so the movie is written, checked against the camera's sound and
// not published. The summary says why, the status is a failure, and nothing is
// left in the folder.
TEST_F(DubextCommandLine, AMovieOutOfSyncIsNotPublished) {
    const Cut camera{6, 20};
    const auto scene = testing::sceneFiles(camera, {0, 40});
    // The first filter drops the samples between 14 and 14.04 s, and the second numbers the rest
    // anew, so the gap closes up instead of turning into silence. The camera starts at 6 s, so
    // this falls 8 s into the 20 s movie, with sound on both sides.
    const std::string dropped = media::testing::fixture(
        "recorder-dropout.wav", {"-i", scene.recording, "-af",
                                 "aselect='not(between(t,14,14.04))',asetpts=N/SR/TB", "-c:a", "pcm_s24le"});
    ASSERT_FALSE(dropped.empty());
    const std::string movie = place(scene.movie, "take.mp4");
    const std::string recording = place(dropped, "rec.wav");
    approve(work.string());
    storeStrength(0.5);

    const auto result = runDubext({"sync", "--", movie, recording});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    // No number is expected after the sign: the offset is 6.000 s before the gap and 5.960 s after
    // it, and the matcher may settle on either.
    EXPECT_NE(result.out.find("rec.wav at +"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(", not written: the recording does not line up with the camera's sound"),
              std::string::npos)
        << result.out;
    // Lists everything in the folder, not just names with the output marker, so a partly written
    // movie left under a temporary name would show up too.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(work)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"rec.wav", "take.mp4"}));
}

// The setting keeps the camera's sound; the flag does so where the setting says no.
TEST_F(DubextCommandLine, TheCamerasSoundIsKeptByTheSettingOrTheFlag) {
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    approve(work.string());
    storeStrength(0.5);
    // The settings last from one case to the next, so the order matters: b turns the setting on,
    // and c has to store false itself to show that the flag alone is enough. In a nothing is
    // stored, which tests the default.
    const struct {
        const char* name;
        std::optional<bool> setting;
        bool flag;
        size_t soundTracks;
    } cases[] = {
        {"a", std::nullopt, false, 1},
        {"b", true, false, 2},
        {"c", false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting) {
            ASSERT_TRUE(settings::SettingsSuite().setBool(*c.setting, settings::kKeepCameraAudioKey).ok());
        }
        // Each case has names of its own, since an output left by an earlier case would make the
        // next sync fail.
        const std::string movie = place(scene.movie, std::string(c.name) + ".mp4");
        const std::string recording = place(scene.recording, std::string(c.name) + ".wav");
        std::vector<std::string> arguments = {"sync"};
        // The flag has to come before the two dashes; after them it would be taken for a file
        // name.
        if (c.flag) arguments.push_back("--keep-camera-audio");
        for (const std::string& file : {std::string("--"), movie, recording}) arguments.push_back(file);
        const auto result = runDubext(arguments);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        const media::MediaAsset output = media::MediaAsset::open((work / (std::string(c.name) + "_AUDIO_REPLACED_.MOV")).string());
        EXPECT_EQ(output.tracksWithMediaType(media::MediaType::audio).size(), c.soundTracks);
    }
}

// Clocks 104 ppm apart over three minutes: the summary and match --json say
// what the job writes, the refined offset in seconds and the drift corrected.
TEST_F(DubextCommandLine, SummaryAndMatchShowTheDrift) {
    // The recorder makes 48005 samples where 48000 are nominal, and 5 / 48000 is 104 ppm. Over the
    // 180 s of the movie that adds up to almost 19 ms, which one constant offset could not remove.
    const testing::MusicSceneFiles files = testing::musicScene(
        {.cameraStart = 8, .cameraSeconds = 180, .recorderStart = 2, .recorderSeconds = 190, .recorderRate = 48005,
         .track = 2});
    ASSERT_FALSE(files.movie.empty()) << "drascula-music is needed (scripts/setup.sh)";
    const std::string movie = place(files.movie, "long take.mp4");
    const std::string recording = place(files.recording, "long take.wav");
    approve(work.string());
    storeStrength(0.5);

    const auto match = runDubext({"match", "--json", movie, recording});
    ASSERT_EQ(match.status, 0) << match.err;
    const auto object = nlohmann::json::parse(match.out);
    // Within a millisecond, much finer than the 24 ms steps of the matcher, so the unrefined
    // offset would pass only by chance.
    EXPECT_NEAR(object["offset_seconds"].get<double>(), files.offsetSeconds, 0.001);
    EXPECT_NEAR(object["drift_ppm"].get<double>(), files.drift * 1e6, 2);
    EXPECT_TRUE(object["drift_corrected"].get<bool>());
    // The matcher's own number stays in frames of 24 ms, whole.
    const double frames = object["offset_frames"].get<double>();
    EXPECT_EQ(frames, std::round(frames));
    // Looser than the check of the seconds, about two frames, because this number is neither
    // refined nor corrected for drift.
    EXPECT_NEAR(frames * 0.024, files.offsetSeconds, 0.05);

    const auto sync = runDubext({"sync", "--", movie, recording});
    EXPECT_EQ(sync.status, 0) << sync.out << sync.err;
    // The starts are 6 s apart, and on the recorder's faster clock that is 6 * 48005 / 48000 =
    // 6.0006 s, shown rounded as +6.001.
    EXPECT_NE(sync.out.find("long take.wav at +6.001 s (drift +104 ppm, corrected) -> "), std::string::npos)
        << sync.out;
}

// Movie shorter and longer than the recording, recording started before and
// after the camera: the output lines up with the movie's own sound.
struct SceneCase {
    // Becomes part of the test's name, so it has to be unique and may contain only letters, digits
    // and underscores.
    const char* name;
    Cut camera;
    Cut recorder;
};

// GoogleTest finds this function through the namespace of SceneCase and prints the name for a
// failing case; without it the raw bytes of the struct would be shown.
void PrintTo(const SceneCase& c, std::ostream* out) { *out << c.name; }

// Adds the parameter to the common fixture, so each scene gets the same set-up as the other tests.
class DubextSyncScene : public ExtTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(DubextSyncScene, OutputSoundLinesUpWithTheMovieAndASecondRunLeavesItAlone) {
    const SceneCase& c = GetParam();
    const auto scene = testing::sceneFiles(c.camera, c.recorder);
    const std::string movie = place(scene.movie, "-take 'one'.mp4");
    const std::string recording = place(scene.recording, "zoom 0001.wav");
    const std::string decoy = place(testing::decoyRecording(), "decoy.wav");
    approve(work.string());
    storeStrength(0.5);

    // The decoy comes before the right recording, so taking the first recording of the selection
    // would fail.
    const auto first = runDubext({"sync", "--", movie, decoy, recording});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    // The name is that of the movie without its extension, then the marker and .MOV, although the
    // source is an .mp4 file.
    const fs::path output = work / "-take 'one'_AUDIO_REPLACED_.MOV";
    ASSERT_TRUE(fs::exists(output)) << first.out;
    EXPECT_NE(first.out.find("zoom 0001.wav at "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(output.string()), std::string::npos) << first.out;

    // The offset in seconds with milliseconds, "at +6.000 s".
    const auto at = first.out.find("zoom 0001.wav at ");
    ASSERT_NE(at, std::string::npos) << first.out;
    // The searched text has 17 characters, so this takes what stands between it and the next " s",
    // for example +6.000. There the point is at index 2, and 2 + 4 = 6 is the length.
    const std::string shown = first.out.substr(at + 17, first.out.find(" s", at + 17) - at - 17);
    EXPECT_EQ(shown.size(), shown.find('.') + 4) << shown;  // three decimals
    // The offset is negative when the recorder started after the camera: 0 - 7.2 gives -7.2 s.
    // atof reads the sign in either case.
    EXPECT_NEAR(std::atof(shown.c_str()), c.camera.start - c.recorder.start, 0.024) << first.out;

    // Compares the sound itself rather than the reported numbers: the movie's own sound against
    // the one that replaced it.
    const auto original = testing::decodedSound(movie);
    const auto replaced = testing::decodedSound(output.string());
    ASSERT_FALSE(replaced.empty());
    // Within one landmark frame of 192 samples.
    EXPECT_LE(std::abs(testing::bestLag(original, replaced, 480)), 192);

    // Date and size are noted before the second run; together they show whether the existing
    // output was rewritten.
    const auto before = fs::last_write_time(output);
    const auto size = fs::file_size(output);
    // The second run is given everything in the folder, the first run's output too.
    const auto second = runDubext({"sync", "--", movie, decoy, recording, output.string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find("output file already exists"), std::string::npos) << second.out;
    // The first output has picture and sound and could pass for another movie. It must be
    // recognised and skipped, or each run over the whole folder would make outputs of outputs.
    EXPECT_NE(second.out.find(output.string() + ": skipped (an earlier output of this tool)\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(outputsUnder(work), std::vector<std::string>{output.string()});
    EXPECT_EQ(fs::last_write_time(output), before);
    EXPECT_EQ(fs::file_size(output), size);
}

// The expected offsets are +6, -7.2, -4.8 and +9.6 s, which are 250, -300, -200 and 400 whole
// frames of 24 ms. The shared stretch is 20, 20, 11.2 and 14.4 s long, so each scene has sound
// that both devices heard.
INSTANTIATE_TEST_SUITE_P(
    Scenes, DubextSyncScene,
    ::testing::Values(SceneCase{"MovieShorterRecordingStartedBefore", {6, 20}, {0, 40}},
                      SceneCase{"MovieLongerRecordingStartedAfter", {0, 30}, {7.2, 20}},
                      SceneCase{"MovieShorterRecordingStartedAfter", {0, 16}, {4.8, 35}},
                      SceneCase{"MovieLongerRecordingStartedBefore", {9.6, 30}, {0, 24}}),
    [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brindle::ext
