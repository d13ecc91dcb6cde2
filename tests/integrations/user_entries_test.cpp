// `dubext integrate` for a temporary home: the three entries appear, a user's
// other Thunar actions survive every step, and nothing is added twice.
#include <gtest/gtest.h>

#include <glib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "user_entries.h"

namespace fs = std::filesystem;

namespace brindle::integrations {
namespace {

// The one title a file manager with static titles shows: the one the help
// page tells the user to pick.
constexpr const char* kTitle = "REPLACE FULL AUDIO WITH H.Q. AUDIO";

// The comment, the &amp; entity and the empty elements are here because parsing and writing the
// file anew could easily alter them. The closing "</actions>\n" is 11 characters long, a number
// the survival test below relies on.
const std::string kUserActions =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<actions>\n"
    "<!-- my own actions -->\n"
    "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1595608297424234-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action</description>\n\t<patterns>*</patterns>\n"
    "\t<startup-notify/>\n\t<directories/>\n</action>\n"
    "<action>\n\t<name>Checksum &amp; copy</name>\n\t<unique-id>1700000000000000-2</unique-id>\n"
    "\t<command>sha256sum %F</command>\n\t<patterns>*</patterns>\n\t<other-files/>\n</action>\n"
    "</actions>\n";

// A file that cannot be opened reads as empty text, so this alone does not tell a missing file
// from an empty one.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Searching goes on one character after each hit, so overlapping hits count too: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The arguments a command line splits into.
std::vector<std::string> argvOf(const std::string& line) {
    gchar** argv = nullptr;
    std::vector<std::string> args;
    // When the line cannot be split, argv stays null, the list stays empty and g_strfreev accepts
    // the null. Callers that take front() therefore need a line that holds at least one word.
    if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr))
        for (gchar** a = argv; *a != nullptr; ++a) args.emplace_back(*a);
    g_strfreev(argv);
    return args;
}

// Our action's command in a uca.xml, as Thunar reads the element's text
// (markup) before it runs it with sh -c.
std::string thunarCommand(const std::string& xml) {
    // The braces set every callback to null, and GMarkup skips those that are null, so only the
    // two assigned below are called.
    GMarkupParser parser{};
    struct Found { bool inCommand = false; std::string text; } found;
    // GMarkup takes plain C function pointers, so the lambdas capture nothing and reach the result
    // through the user data pointer, which is &found.
    parser.start_element = [](GMarkupParseContext*, const gchar* name, const gchar**,
                              const gchar**, gpointer data, GError**) {
        static_cast<Found*>(data)->inCommand = std::string(name) == "command";
    };
    parser.text = [](GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
        auto* f = static_cast<Found*>(data);
        // GMarkup hands over text with entities already decoded, "R&amp;D" as "R&D", and without a
        // closing null, hence the length. The searched words tell our command from those of the
        // user's other actions.
        if (f->inCommand && std::string(text, length).find(" sync --notify --target") != std::string::npos)
            f->text.assign(text, length);
        // Only the first text after the opening tag counts; without this reset the white space
        // after </command> would be looked at as command text too.
        f->inCommand = false;
    };
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &found, nullptr);
    const bool parsed = g_markup_parse_context_parse(context, xml.c_str(), -1, nullptr);
    g_markup_parse_context_free(context);
    return parsed ? found.text : std::string();
}

// Gives each test an empty home under /tmp and points HOME and the XDG variables at it. The
// variables belong to the whole process, so SetUp sets or clears all four again before each test,
// whatever the one before did to them.
class UserEntries : public ::testing::Test {
protected:
    void SetUp() override {
        // g_mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/brindle-entries-XXXXXX";
        ASSERT_NE(g_mkdtemp(templ), nullptr);
        home_ = templ;
        g_setenv("HOME", home_.c_str(), TRUE);
        g_unsetenv("XDG_DATA_HOME");
        g_unsetenv("XDG_CONFIG_HOME");
        // This folder does not exist unless a test makes it, which keeps the machine's own
        // system-wide Thunar actions out of the results.
        g_setenv("XDG_CONFIG_DIRS", (home_ / "etc-xdg").c_str(), TRUE);
    }
    void TearDown() override {
        // With an error_code the removal reports failure instead of throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // These four paths are spelled out by hand and not taken from userEntryPaths(), so that they
    // can serve as the expected values for it.
    fs::path uca() const { return home_ / ".config/Thunar/uca.xml"; }
    fs::path nemo() const { return home_ / ".local/share/nemo/actions/brindle.nemo_action"; }
    fs::path condition() const { return home_ / ".local/share/nemo/actions/brindle-offers-sync"; }
    fs::path dolphin() const { return home_ / ".local/share/kio/servicemenus/brindle.desktop"; }

    // A key of a key file (the format of both Nemo and Dolphin entries).
    static std::string keyOf(const fs::path& file, const char* group, const char* key) {
        // A file that does not load, a missing group and a missing key all give an empty string; a
        // test that compares with a real value fails in each of these cases.
        GKeyFile* keys = g_key_file_new();
        std::string value;
        if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
            gchar* v = g_key_file_get_string(keys, group, key, nullptr);
            value = v != nullptr ? v : "";
            g_free(v);
        }
        g_key_file_free(keys);
        return value;
    }

    fs::path home_;
};

TEST_F(UserEntries, PathsFollowTheXdgVariables) {
    UserEntryPaths paths = userEntryPaths();
    EXPECT_EQ(paths.thunarActions, uca().string());
    EXPECT_EQ(paths.nemoAction, nemo().string());
    EXPECT_EQ(paths.dolphinServiceMenu, dolphin().string());

    // The data folder holds a space and is used as given. The config value is a relative path,
    // which the XDG rules say to ignore, so the Thunar path stays under ~/.config.
    g_setenv("XDG_DATA_HOME", "/data home", TRUE);
    g_setenv("XDG_CONFIG_HOME", "relative/is/ignored", TRUE);
    paths = userEntryPaths();
    EXPECT_EQ(paths.nemoAction, "/data home/nemo/actions/brindle.nemo_action");
    EXPECT_EQ(paths.thunarActions, uca().string());
}

TEST_F(UserEntries, InstallWritesTheThreeEntries) {
    const EntriesResult result = installUserEntries("/opt/brindle/bin/dubext");
    ASSERT_TRUE(result.ok()) << result.error;

    EXPECT_EQ(keyOf(nemo(), "Nemo Action", "Name"), kTitle);
    EXPECT_EQ(keyOf(nemo(), "Nemo Action", "Comment"),
              "Select Video/Audio Files to replace Low Quality Audio!");
    EXPECT_EQ(keyOf(nemo(), "Nemo Action", "Icon-Name"), "brindle");
    // Compared after splitting, so the test does not depend on how Exec is quoted. The "--" ends
    // the options, so a selected file whose name begins with a dash is still taken as a file.
    EXPECT_EQ(argvOf(keyOf(nemo(), "Nemo Action", "Exec")),
              (std::vector<std::string>{"/opt/brindle/bin/dubext", "sync", "--notify", "--target",
                                        "%P", "--", "%F"}));
    EXPECT_EQ(keyOf(dolphin(), "Desktop Action brindleSync", "Name"), kTitle);
    EXPECT_EQ(keyOf(dolphin(), "Desktop Entry", "TryExec"), "/opt/brindle/bin/dubext");
    EXPECT_EQ(keyOf(dolphin(), "Desktop Action brindleSync", "Icon"), "brindle");
    // The Dolphin line is compared as raw text and has no --target, unlike those for Nemo and
    // Thunar.
    EXPECT_EQ(keyOf(dolphin(), "Desktop Action brindleSync", "Exec"),
              "/opt/brindle/bin/dubext sync --notify -- %F");
    EXPECT_NE(fs::status(dolphin()).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Nemo starts the condition as a program, so the file needs its execute bit.
    EXPECT_NE(fs::status(condition()).permissions() & fs::perms::owner_exec, fs::perms::none);

    const std::string actions = readText(uca());
    EXPECT_EQ(count(actions, "<unique-id>brindle-dubber-sync</unique-id>"), 1u);
    EXPECT_NE(actions.find("<command>/opt/brindle/bin/dubext sync --notify --target %d -- %F</command>"),
              std::string::npos);
    EXPECT_NE(actions.find(std::string("<name>") + kTitle + "</name>"), std::string::npos);
    EXPECT_NE(actions.find("<description>Select Video/Audio Files to replace Low Quality Audio!</description>"),
              std::string::npos);
}

TEST_F(UserEntries, TheUsersOtherActionsSurviveInstallTwiceAndRemove) {
    writeText(uca(), kUserActions);
    // Read and write for the owner alone: a mode that a newly created file would not usually get,
    // so losing it in the rewrite shows up below.
    fs::permissions(uca(), fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(installUserEntries("dubext").ok());
    const std::string installed = readText(uca());
    EXPECT_EQ(count(installed, "brindle-dubber-sync"), 1u);
    // Leaves off the last 11 characters, "</actions>\n", because our action goes in just before
    // them. Everything up to there must be the same byte for byte.
    EXPECT_EQ(installed.substr(0, kUserActions.size() - 11), kUserActions.substr(0, kUserActions.size() - 11));
    EXPECT_EQ(fs::status(uca()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const EntriesResult again = installUserEntries("dubext");
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(readText(uca()), installed);
    // rfind with position 0 looks at the start of the line only, so this asks whether the line
    // begins with "unchanged ".
    for (const std::string& line : again.lines) EXPECT_EQ(line.rfind("unchanged ", 0), 0u) << line;

    const EntriesResult removed = removeUserEntries();
    ASSERT_TRUE(removed.ok()) << removed.error;
    // Taking our action out must restore the user's exact text, with no blank line or indent left
    // where it stood.
    EXPECT_EQ(readText(uca()), kUserActions);
    EXPECT_FALSE(fs::exists(nemo()));
    EXPECT_FALSE(fs::exists(condition()));
    EXPECT_FALSE(fs::exists(dolphin()));

    // With nothing left to remove, the call still succeeds, so it can be repeated freely.
    const EntriesResult removedAgain = removeUserEntries();
    EXPECT_TRUE(removedAgain.ok()) << removedAgain.error;
    EXPECT_EQ(readText(uca()), kUserActions);
}

TEST_F(UserEntries, AUserWithoutAFileStartsFromTheSystemOne) {
    // XDG_CONFIG_DIRS points at etc-xdg, so this plays the system-wide file. The user's new file
    // must hold its actions as well as ours, while the system file itself is only read.
    writeText(home_ / "etc-xdg/Thunar/uca.xml", kUserActions);
    ASSERT_TRUE(installUserEntries("dubext").ok());
    const std::string actions = readText(uca());
    EXPECT_NE(actions.find("Open Terminal Here"), std::string::npos);
    EXPECT_NE(actions.find("brindle-dubber-sync"), std::string::npos);
    EXPECT_EQ(readText(home_ / "etc-xdg/Thunar/uca.xml"), kUserActions);
}

TEST_F(UserEntries, ALinkedFileStaysALink) {
    writeText(home_ / "dotfiles/uca.xml", kUserActions);
    fs::create_directories(uca().parent_path());
    // The write has to reach the file behind the link. Renaming a new file over uca.xml itself
    // would turn the link into a plain file and leave the one in dotfiles without our action.
    fs::create_symlink(home_ / "dotfiles/uca.xml", uca());
    ASSERT_TRUE(installUserEntries("dubext").ok());
    EXPECT_TRUE(fs::is_symlink(uca()));
    EXPECT_NE(readText(home_ / "dotfiles/uca.xml").find("brindle-dubber-sync"), std::string::npos);
}

TEST_F(UserEntries, ADamagedFileIsLeftAsItIs) {
    // Neither element is closed, so there is no sound place to insert or remove anything. Both
    // calls must report an error and leave the bytes alone.
    const std::string damaged = "<actions>\n<action><name>half written";
    writeText(uca(), damaged);
    const EntriesResult result = installUserEntries("dubext");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("left as it is"), std::string::npos) << result.error;
    EXPECT_EQ(readText(uca()), damaged);
    EXPECT_FALSE(removeUserEntries().ok());
    EXPECT_EQ(readText(uca()), damaged);
}

// A full disk, as far as this process can tell: writes beyond a few bytes fail.
TEST_F(UserEntries, AFailedWriteKeepsTheUsersFile) {
    writeText(uca(), kUserActions);
    // The limit is set in a child because it holds for a whole process, and a lowered hard limit
    // cannot be raised again without privileges; the later tests in this process must still be
    // able to write.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails
        // with EFBIG instead, which the installer sees as an ordinary write error.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 64 bytes, far less than kUserActions, so a rewritten
        // uca.xml cannot fit.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const EntriesResult result = installUserEntries("dubext");
        // _exit leaves without running exit handlers or flushing buffers copied from the parent,
        // so the child does not print or finish the test run a second time. Status 1 means the
        // install reported its failure.
        _exit(result.ok() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal must not pass for one that reported the error.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readText(uca()), kUserActions);
    // A temporary file written beside uca.xml has to be cleaned up after the failure as well.
    for (const auto& entry : fs::directory_iterator(uca().parent_path()))
        EXPECT_EQ(entry.path().filename(), "uca.xml") << "left behind: " << entry.path();
}

// One program path given to the installer, and the first word expected once the quoting of an
// entry is undone again.
struct ProgramCase {
    const char* program;
    const char* named;  // as the entries should start it
};

TEST_F(UserEntries, TheProgramIsQuotedForEachFileManager) {
    // Spaces, ampersands and angle brackets can be carried through all three formats. A path with
    // an apostrophe or a percent sign is not written out; the entries then name plain "dubext".
    const ProgramCase cases[] = {
        {"/home/a b/bin/dubext", "/home/a b/bin/dubext"},
        {"/opt/R&D <x>/dubext", "/opt/R&D <x>/dubext"},
        {"/home/it's/dubext", "dubext"},
        {"/home/100%/dubext", "dubext"},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.program);
        // All cases share one home, so each install replaces the entries of the case before; the
        // count at the end of the loop checks that no second Thunar action piles up.
        ASSERT_TRUE(installUserEntries(c.program).ok());
        EXPECT_EQ(argvOf(keyOf(nemo(), "Nemo Action", "Exec")).front(), c.named);
        EXPECT_EQ(argvOf(keyOf(dolphin(), "Desktop Action brindleSync", "Exec")).front(), c.named);

        const std::string xml = readText(uca());
        // Two layers come off here: thunarCommand decodes the markup, then argvOf undoes the shell
        // quoting. The path with "R&D <x>" must come through both as it went in.
        EXPECT_EQ(argvOf(thunarCommand(xml)).front(), c.named);
        EXPECT_EQ(count(xml, "brindle-dubber-sync"), 1u);
    }
}

// Nemo runs the condition's program with no arguments of its own: the line
// "exec <program %F>;" is expanded as Exec is (each path in double quotes),
// <...> names a program beside the action, and the action shows on status 0.
std::vector<std::string> nemoConditionArgv(const std::string& conditions, const fs::path& actionFolder,
                                           const std::vector<std::string>& paths) {
    const std::string prefix = "exec <";
    const size_t close = conditions.find('>');
    // Anything that does not begin with "exec <" or has no closing bracket gives an empty list.
    if (conditions.rfind(prefix, 0) != 0 || close == std::string::npos) return {};
    // Keeps what stands between the brackets: "exec <program %F>;" becomes "program %F".
    std::string line = conditions.substr(prefix.size(), close - prefix.size());
    std::string quoted;
    for (const std::string& path : paths) {
        quoted += quoted.empty() ? "\"" : " \"";
        for (const char c : path) {
            // These four characters keep a special meaning inside double quotes. With a backslash
            // before each, "$HOME" in a file name is split back to the same characters and not
            // altered.
            if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    if (const size_t token = line.find("%F"); token != std::string::npos) line.replace(token, 2, quoted);
    std::vector<std::string> argv = argvOf(line);
    // The program's name is resolved against the action's folder; an absolute path would stay as
    // it is, since joining paths with / lets an absolute right side win.
    if (!argv.empty()) argv.front() = (actionFolder / argv.front()).string();
    return argv;
}

// The condition runs the menu decision on the selection and passes on only
// its "replace" answer; the stand-in dubext plays the decision.
TEST_F(UserEntries, NemoShowsTheActionOnlyWhereTheAudioWouldBeReplaced) {
    ASSERT_TRUE(installUserEntries(FAKE_DUBEXT).ok());
    g_setenv("BRINDLE_FAKE_DIR", home_.c_str(), TRUE);
    // A space, a leading dash, both kinds of quote, a dollar sign and an ampersand: each path must
    // reach the menu program as one unaltered argument.
    const std::vector<std::string> paths = {"/m/a b.mov", "-x.wav", "/m/it's \"$HOME\" & co.wav"};
    const std::vector<std::string> argv =
        nemoConditionArgv(keyOf(nemo(), "Nemo Action", "Conditions"), condition().parent_path(), paths);
    ASSERT_FALSE(argv.empty()) << keyOf(nemo(), "Nemo Action", "Conditions");
    EXPECT_EQ(argv.front(), condition().string());
    // The title decides, not the action: the first two replies both say "sync", yet only the
    // first, with the replace title, gives status 0. In the last row the menu program itself
    // fails, which must also hide the entry.
    struct Case {
        const char* mode;
        const char* reply;
        int status;
    } cases[] = {
        {"reply", "{\"title\":\"REPLACE FULL AUDIO WITH H.Q. AUDIO\",\"action\":\"sync\"}", 0},
        {"reply", "{\"title\":\"Select at least One Video and One audio Clip to use Brindle Now!\",\"action\":\"sync\"}", 1},
        {"reply", "{\"title\":\"Add this location to Brindle Dubber approved locations before syncing!\",\"action\":\"add-location\"}", 1},
        {"fail", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        g_setenv("BRINDLE_FAKE_MENU", c.mode, TRUE);
        g_setenv("BRINDLE_FAKE_REPLY", c.reply, TRUE);
        std::vector<const gchar*> spawned;
        // Only pointers into argv's strings are stored, so argv must stay unchanged until the
        // spawn is over; the null after the loop ends the list.
        for (const std::string& a : argv) spawned.push_back(a.c_str());
        spawned.push_back(nullptr);
        gint status = -1;
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(spawned.data()), nullptr, G_SPAWN_DEFAULT,
                                 nullptr, nullptr, nullptr, nullptr, &status, nullptr));
        // g_spawn_sync returns the raw wait status, so the exit code has to be taken out of it. A
        // condition ended by a signal counts as -1 and matches no row.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
        // The length is given because the literal holds null characters and would otherwise end
        // after "--json": 6 + 1 + 2 + 1 = 10. Each argument is followed by a null in the record,
        // so a path split in two would show.
        std::string expected("--json\0--\0", 10);
        for (const std::string& path : paths) expected += path + '\0';
        EXPECT_EQ(readText(home_ / "dubext-menu.args"), expected);
    }
}

// The package removed before `dubext integrate --remove`: the entries stay
// but start nothing, and Nemo and Dolphin no longer show them.
TEST_F(UserEntries, EntriesWhoseProgramIsGoneDoNothing) {
    const fs::path program = home_ / "bin/dubext";
    fs::create_directories(program.parent_path());
    const fs::path menuProgram = program.string() + "-menu";
    fs::copy_file(FAKE_DUBEXT, program);
    fs::copy_file(FAKE_DUBEXT, menuProgram);
    ASSERT_TRUE(installUserEntries(program.string()).ok());
    fs::remove(program);
    fs::remove(menuProgram);
    g_setenv("BRINDLE_FAKE_DIR", home_.c_str(), TRUE);
    g_setenv("BRINDLE_FAKE_MENU", "reply", TRUE);
    g_setenv("BRINDLE_FAKE_REPLY", "{\"title\":\"REPLACE FULL AUDIO WITH H.Q. AUDIO\",\"action\":\"sync\"}", TRUE);
    // Were a dubext on PATH, the condition would still not run it in place of the one named.
    const std::string path = std::string(fs::path(FAKE_DUBEXT).parent_path()) + ":/usr/bin:/bin";
    g_setenv("PATH", path.c_str(), TRUE);

    auto run = [](const std::vector<std::string>& argv) {
        std::vector<const gchar*> spawned;
        for (const std::string& a : argv) spawned.push_back(a.c_str());
        spawned.push_back(nullptr);
        gint status = -1;
        // If the spawn itself fails, status stays -1, which does not count as a normal exit, and
        // the lambda returns -1. The shell's complaint about the missing program is dropped.
        g_spawn_sync(nullptr, const_cast<gchar**>(spawned.data()), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                     nullptr, nullptr, nullptr, nullptr, &status, nullptr);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::vector<std::string> condition = nemoConditionArgv(
        keyOf(nemo(), "Nemo Action", "Conditions"), nemo().parent_path(), {"/m/a.mov", "/m/b.wav"});
    // Exactly 1 is expected: the condition must have started and said no, as opposed to failing to
    // start, which would give -1.
    EXPECT_EQ(run(condition), 1);
    // TryExec still names the deleted file, and that is what lets Dolphin leave the entry out.
    EXPECT_EQ(keyOf(dolphin(), "Desktop Entry", "TryExec"), program.string());

    std::string command = thunarCommand(readText(uca()));
    ASSERT_FALSE(command.empty());
    // Fills in the placeholders as Thunar would before it hands the line to the shell. The paths
    // hold nothing special, so they need no quoting here.
    command.replace(command.find("%d"), 2, "/m");
    command.replace(command.find("%F"), 2, "/m/a.mov /m/b.wav");
    EXPECT_NE(run({"/bin/sh", "-c", command}), 0);
    EXPECT_FALSE(fs::exists(home_ / "menu.args"));
    EXPECT_FALSE(fs::exists(home_ / "dubext-menu.args"));
    EXPECT_FALSE(fs::exists(home_ / "sync.args"));
}

}  // namespace
}  // namespace brindle::integrations
