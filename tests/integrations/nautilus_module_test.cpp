// The Nautilus module, loaded for real through GModule, asked for menus about
// files of the test's own, with stand-ins for dubext and dubext-menu first on
// PATH.
#include <gtest/gtest.h>

#include <gmodule.h>
#include <nautilus-extension.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include "module_loader.h"
#include "test_file_info.h"
}

namespace fs = std::filesystem;

namespace {

constexpr const char* kReplace = "REPLACE FULL AUDIO WITH H.Q. AUDIO";
constexpr const char* kSelectMore = "Select at least One Video and One audio Clip to use Brindle Now!";
constexpr const char* kAddLocation =
    "Add this location to Brindle Dubber approved locations before syncing!";

// Points at the running test's log_, and is null between tests. The log handler stays installed
// after a fixture is gone, so it must find null then rather than a dead vector.
std::vector<std::string>* g_logLines = nullptr;

void captureLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (g_logLines != nullptr) g_logLines->push_back(message);
}

class NautilusModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char* why = nullptr;
        module_ = module_loader_load(BRINDLE_NAUTILUS_MODULE, &why);
        ASSERT_NE(module_, nullptr) << why;
        g_log_set_handler("Brindle", G_LOG_LEVEL_MASK, captureLog, nullptr);
        // Kept so that SetUp() builds PATH from the same base each time; prepending to the current
        // value would make it grow with each test and would keep a PATH that a test had replaced.
        originalPath_ = g_getenv("PATH") != nullptr ? g_getenv("PATH") : "/usr/bin:/bin";
    }

    void SetUp() override {
        // A fatal failure in SetUpTestSuite() only returns from that function, so the module is
        // checked again before it is used here.
        ASSERT_NE(module_, nullptr);
        const std::string path = std::string(FAKE_DUBEXT_DIR) + ":" + originalPath_;
        g_setenv("PATH", path.c_str(), TRUE);
        // A writable array, because g_mkdtemp replaces the X characters in place.
        char templ[] = "/tmp/brindle-nautilus-XXXXXX";
        ASSERT_NE(g_mkdtemp(templ), nullptr);
        root_ = templ;
        // The space in the name makes the tests notice a folder path that gets split into two
        // arguments.
        folder_ = root_ / "Card 1";
        fs::create_directories(folder_);
        g_setenv("BRINDLE_FAKE_DIR", root_.c_str(), TRUE);
        answerMenu(kReplace, "sync");
        g_logLines = &log_;

        const GType* types = nullptr;
        int count = 0;
        module_loader_types(module_, &types, &count);
        ASSERT_EQ(count, 1);
        ASSERT_TRUE(g_type_is_a(types[0], NAUTILUS_TYPE_MENU_PROVIDER));
        provider_ = NAUTILUS_MENU_PROVIDER(g_object_new(types[0], nullptr));
    }

    void TearDown() override {
        // Cleared first, so that a message logged while the provider is released does not reach
        // this test's list.
        g_logLines = nullptr;
        g_clear_object(&provider_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The texts are pasted into the JSON without escaping, so they must hold no quotes or
    // backslashes. Tests that need other replies set the variables themselves.
    static void answerMenu(const char* title, const char* action) {
        const std::string reply =
            std::string("{\"title\": \"") + title + "\", \"action\": \"" + action + "\"}\n";
        g_setenv("BRINDLE_FAKE_MENU", "reply", TRUE);
        g_setenv("BRINDLE_FAKE_REPLY", reply.c_str(), TRUE);
    }

    // Files of the selection, created in the folder so that they are real.
    GList* selection(const std::vector<std::string>& names) {
        GList* files = nullptr;
        for (const std::string& name : names) {
            std::ofstream(folder_ / name) << "x";
            files = g_list_append(files, test_file_info_new((folder_ / name).c_str()));
        }
        return files;
    }

    // Drops the test's references to the files before returning, so an item activated later has to
    // work without them. The caller frees the returned list, which is null when there is no item.
    GList* fileItems(const std::vector<std::string>& names) {
        GList* files = selection(names);
        GList* items = nautilus_menu_provider_get_file_items(provider_, files);
        g_list_free_full(files, g_object_unref);
        return items;
    }

    GList* backgroundItems() {
        NautilusFileInfo* folder = test_file_info_new(folder_.c_str());
        GList* items = nautilus_menu_provider_get_background_items(provider_, folder);
        g_object_unref(folder);
        return items;
    }

    // The arguments a call of the stand-in recorded, or none if there was no call.
    std::vector<std::string> recorded(const std::string& subcommand) const {
        // If the file does not exist, the stream yields nothing and the result is empty, which is
        // how the tests see that no call was made.
        std::ifstream in(root_ / (subcommand + ".args"), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::string> args;
        size_t begin = 0;
        // Cuts at each NUL: for "sync", NUL, "--", NUL it takes bytes 0 to 3, then 5 to 6, and
        // stops when the search from 8 finds nothing. Newlines inside an argument therefore
        // survive.
        for (size_t end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1)
            args.push_back(bytes.substr(begin, end - begin));
        return args;
    }

    // A detached program reports when it likes; wait for its record (bounded).
    std::vector<std::string> recordedEventually(const std::string& subcommand) const {
        for (int i = 0; i < 600 && !fs::exists(root_ / (subcommand + ".args")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return recorded(subcommand);
    }

    // g_object_get hands over a copy of the string, which is freed here; an unset property reads
    // as empty.
    static std::string property(NautilusMenuItem* item, const char* name) {
        gchar* value = nullptr;
        g_object_get(item, name, &value, nullptr);
        std::string text = value != nullptr ? value : "";
        g_free(value);
        return text;
    }

    bool logged(const std::string& part) const {
        for (const std::string& line : log_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    static GTypeModule* module_;
    static std::string originalPath_;
    NautilusMenuProvider* provider_ = nullptr;
    fs::path root_;
    fs::path folder_;
    std::vector<std::string> log_;
};

GTypeModule* NautilusModule::module_ = nullptr;
std::string NautilusModule::originalPath_;

// Opens the library by itself, without the fixture or the loader. The entry points must be found
// by name, while the internal functions listed below must not be, which holds only if the module
// hides them.
TEST(NautilusModuleExports, OnlyTheThreeEntryPointsAreVisible) {
    GModule* library = g_module_open(BRINDLE_NAUTILUS_MODULE, G_MODULE_BIND_LAZY);
    ASSERT_NE(library, nullptr) << g_module_error();
    gpointer symbol = nullptr;
    for (const char* name : {"nautilus_module_initialize", "nautilus_module_list_types",
                             "nautilus_module_shutdown"})
        EXPECT_TRUE(g_module_symbol(library, name, &symbol)) << name;
    for (const char* name : {"brindle_menu_query", "brindle_menu_reply_parse",
                             "brindle_launch_detached", "brindle_menu_provider_get_type"})
        EXPECT_FALSE(g_module_symbol(library, name, &symbol)) << name;
    g_module_close(library);
}

struct TitleCase {
    const char* title;
    const char* action;
};

TEST_F(NautilusModule, EveryMenuKindShowsTheOneItemTheMenuProgramDecides) {
    const TitleCase cases[] = {
        {kReplace, "sync"}, {kSelectMore, "sync"}, {kAddLocation, "add-location"}};
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.title);
        // This reply has no background_title, so the selection's answer holds nothing for the
        // background menu and both menus must show the same title.
        answerMenu(c.title, c.action);
        for (const bool background : {false, true}) {
            GList* items = background ? backgroundItems() : fileItems({"clip.mov", "take.wav"});
            ASSERT_EQ(g_list_length(items), 1u);
            auto* item = NAUTILUS_MENU_ITEM(items->data);
            EXPECT_EQ(property(item, "label"), c.title);
            EXPECT_EQ(property(item, "tip"), "Select Video/Audio Files to replace Low Quality Audio!");
            EXPECT_EQ(property(item, "icon"), "brindle");
            nautilus_menu_item_list_free(items);
        }
    }
}

TEST_F(NautilusModule, AsksTheMenuProgramWithTheFolderAndTheSelection) {
    nautilus_menu_item_list_free(fileItems({"clip.mov", "take.wav"}));
    EXPECT_EQ(recorded("dubext-menu"),
              (std::vector<std::string>{"--json", "--target", folder_.string(), "--",
                                        (folder_ / "clip.mov").string(),
                                        (folder_ / "take.wav").string()}));

    nautilus_menu_item_list_free(backgroundItems());
    // The second call replaced the first one's record, so this is the background query alone: it
    // ends at "--" with no files after it.
    EXPECT_EQ(recorded("dubext-menu"), (std::vector<std::string>{"--json", "--target", folder_.string(), "--"}));
    // The full program, slow to start, is never asked.
    EXPECT_TRUE(recorded("menu").empty());
}

TEST_F(NautilusModule, PickingTheItemStartsSyncWithEveryNameAsOneArgument) {
    // Names that break careless command building: spaces, quotes, a newline and leading dashes.
    // Each must arrive whole as a full path after "--", so "-rf.wav" cannot be taken for an
    // option.
    const std::vector<std::string> names = {"my clip.mov", "it's \"take\" 2.wav", "two\nlines.wav",
                                            "-rf.wav", "--help.mov"};
    GList* items = fileItems(names);
    ASSERT_EQ(g_list_length(items), 1u);
    nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(items->data));
    nautilus_menu_item_list_free(items);

    std::vector<std::string> expected = {"sync", "--notify", "--target", folder_.string(), "--"};
    for (const std::string& name : names) expected.push_back((folder_ / name).string());
    EXPECT_EQ(recordedEventually("sync"), expected);
    // Checked after the sync record has arrived, when the activated command is known to have run.
    EXPECT_TRUE(recorded("add-location").empty());
}

// GNOME Files 43 builds the selection menu and the background menu at every
// selection change and keeps one action per item name, the later replacing
// the earlier; choosing an item runs the action kept under its name.
TEST_F(NautilusModule, ChoosingTheSelectionItemPassesTheFilesWhenBothMenusAreBuilt) {
    GList* selectionItems = fileItems({"clip.mov", "take.wav"});
    GList* background = backgroundItems();
    ASSERT_EQ(g_list_length(selectionItems), 1u);
    ASSERT_EQ(g_list_length(background), 1u);
    auto* selectionItem = NAUTILUS_MENU_ITEM(selectionItems->data);
    auto* backgroundItem = NAUTILUS_MENU_ITEM(background->data);
    EXPECT_NE(property(selectionItem, "name"), property(backgroundItem, "name"));

    std::map<std::string, NautilusMenuItem*> actions;
    // Copies the file manager's table, where a later item replaces an earlier one of the same
    // name. With equal names the lookup below would return the background item, and sync would
    // start without the two files.
    for (NautilusMenuItem* item : {selectionItem, backgroundItem}) actions[property(item, "name")] = item;
    nautilus_menu_item_activate(actions.at(property(selectionItem, "name")));
    nautilus_menu_item_list_free(selectionItems);
    nautilus_menu_item_list_free(background);

    EXPECT_EQ(recordedEventually("sync"),
              (std::vector<std::string>{"sync", "--notify", "--target", folder_.string(), "--",
                                        (folder_ / "clip.mov").string(),
                                        (folder_ / "take.wav").string()}));
}

// One selection change, one call: the background menu that follows the
// selection menu of the same folder takes the item that answer carried.
TEST_F(NautilusModule, TheBackgroundMenuReusesTheSelectionsAnswer) {
    g_setenv("BRINDLE_FAKE_MENU", "reply", TRUE);
    g_setenv("BRINDLE_FAKE_REPLY",
             (std::string("{\"title\": \"") + kReplace + "\", \"action\": \"sync\", \"background_title\": \"" +
              kSelectMore + "\", \"background_action\": \"sync\"}")
                 .c_str(),
             TRUE);
    nautilus_menu_item_list_free(fileItems({"clip.mov", "take.wav"}));
    ASSERT_FALSE(recorded("dubext-menu").empty());
    // Removed so that a record found later can only come from a new query.
    fs::remove(root_ / "dubext-menu.args");

    GList* background = backgroundItems();
    ASSERT_EQ(g_list_length(background), 1u);
    EXPECT_EQ(property(NAUTILUS_MENU_ITEM(background->data), "label"), kSelectMore);
    EXPECT_TRUE(recorded("dubext-menu").empty()) << "asked again";
    nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(background->data));
    nautilus_menu_item_list_free(background);
    // The reused answer supplies only the title and action; the command still belongs to the
    // background menu, so no files follow "--".
    EXPECT_EQ(recordedEventually("sync"),
              (std::vector<std::string>{"sync", "--notify", "--target", folder_.string(), "--"}));

    // Another folder's background menu asks for itself, without files.
    fs::create_directories(root_ / "Card 2");
    NautilusFileInfo* other = test_file_info_new((root_ / "Card 2").c_str());
    nautilus_menu_item_list_free(nautilus_menu_provider_get_background_items(provider_, other));
    g_object_unref(other);
    EXPECT_EQ(recorded("dubext-menu"),
              (std::vector<std::string>{"--json", "--target", (root_ / "Card 2").string(), "--"}));
}

TEST_F(NautilusModule, PickingTheAddLocationItemOpensTheHelperWindow) {
    answerMenu(kAddLocation, "add-location");
    GList* items = backgroundItems();
    ASSERT_EQ(g_list_length(items), 1u);
    nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(items->data));
    nautilus_menu_item_list_free(items);
    // This command gets the folder as the chooser's starting place, with neither --notify nor a
    // file list.
    EXPECT_EQ(recordedEventually("add-location"),
              (std::vector<std::string>{"add-location", "--chooser-at", folder_.string()}));
    EXPECT_TRUE(recorded("sync").empty());
}

struct BrokenMenu {
    const char* mode;
    const char* reply;
    const char* logPart;
};

TEST_F(NautilusModule, NoItemWhenTheMenuProgramCannotAnswer) {
    const BrokenMenu cases[] = {
        {"fail", "", "failed (status 3): no settings file"},
        {"slow", "", "no answer within"},
        {"reply", "REPLACE FULL AUDIO", "unreadable answer"},
        {"reply", "{\"title\": \"x\", \"action\": \"format-disk\"}", "unreadable answer"},
        {"reply", "{\"action\": \"sync\"}", "unreadable answer"},
        {"reply", "{\"title\": \"x\", \"action\": \"sync\"} trailing", "unreadable answer"},
    };
    for (const BrokenMenu& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.reply);
        g_setenv("BRINDLE_FAKE_MENU", c.mode, TRUE);
        g_setenv("BRINDLE_FAKE_REPLY", c.reply, TRUE);
        // Several cases expect the same words, so a line left from the case before would let the
        // next one pass wrongly.
        log_.clear();
        GList* items = fileItems({"clip.mov", "take.wav"});
        EXPECT_EQ(items, nullptr);
        nautilus_menu_item_list_free(items);
        EXPECT_TRUE(logged(c.logPart)) << (log_.empty() ? "nothing logged" : log_.back());
    }
}

TEST_F(NautilusModule, NoItemWithoutTheMenuProgramOnPath) {
    // The test's root holds no programs, so the lookup must fail. The next SetUp() sets PATH
    // again.
    g_setenv("PATH", root_.c_str(), TRUE);
    GList* items = backgroundItems();
    EXPECT_EQ(items, nullptr);
    EXPECT_TRUE(logged("dubext-menu not found on PATH"));
}

TEST_F(NautilusModule, EscapedTextsInTheAnswerAreDecoded) {
    g_setenv("BRINDLE_FAKE_MENU", "reply", TRUE);
    g_setenv("BRINDLE_FAKE_REPLY",
             "{\"strength\": 0.5, \"title\":\"Caf\\u00e9 \\\"A\\\\B\\\" \\ud83c\\udfac\", "
             "\"ok\": true, \"action\":\"sync\"}",
             TRUE);
    GList* items = backgroundItems();
    ASSERT_EQ(g_list_length(items), 1u);
    EXPECT_EQ(property(NAUTILUS_MENU_ITEM(items->data), "label"),
              "Caf\xc3\xa9 \"A\\B\" \xf0\x9f\x8e\xac");
    nautilus_menu_item_list_free(items);
}

}  // namespace
