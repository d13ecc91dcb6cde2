// Editing uca.xml text: only our action moves, every other byte stays.
#include <gtest/gtest.h>

#include <string>

#include "thunar_actions.h"

namespace brindle::integrations {
namespace {

// The unique-id "ours" is the id the tests pass beside this text. The text ends in a newline, so
// expected files can be built by plain concatenation.
const std::string kOurs =
    "<action>\n\t<name>Brindle</name>\n\t<unique-id>ours</unique-id>\n\t<command>dubext sync "
    "%F</command>\n</action>\n";

// Somebody else's action, with an id of its own and an empty element; since results are compared
// as whole strings, any reformatting of it would fail a test.
const std::string kTerminal =
    "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1595608297424234-1</unique-id>\n\t<command>exo-open --working-directory %f "
    "--launch TerminalEmulator</command>\n\t<patterns>*</patterns>\n\t<directories/>\n</action>\n";

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct PutCase {
    const char* name;
    std::string before;
    std::string after;
};

TEST(ThunarActions, PutsOurActionLastAndLeavesTheRestAsItWas) {
    const std::string outdated =
        "<action>\n\t<name>Old</name>\n\t<unique-id>ours</unique-id>\n</action>\n";
    // In the outdated case one old copy stands before the terminal action and one after it,
    // indented by two spaces. Both go, the indent too, and one new copy comes last. In the last
    // case &#111; is the letter o, so the id reads "ours" once decoded and trimmed.
    const PutCase cases[] = {
        {"empty file of Thunar's", emptyUcaFile(), kHeader + "<actions>\n" + kOurs + "</actions>\n"},
        {"other action kept", kHeader + "<actions>\n" + kTerminal + "</actions>\n",
         kHeader + "<actions>\n" + kTerminal + kOurs + "</actions>\n"},
        {"self-closing root", "<actions/>\n", "<actions>\n" + kOurs + "</actions>\n"},
        {"root on one line", "<actions></actions>", "<actions>\n" + kOurs + "</actions>"},
        {"outdated copy replaced once",
         "<actions>\n" + outdated + kTerminal + "  " + outdated + "</actions>\n",
         "<actions>\n" + kTerminal + kOurs + "</actions>\n"},
        {"comment that looks like ours untouched",
         "<actions>\n<!-- <action><unique-id>ours</unique-id></action> -->\n</actions>\n",
         "<actions>\n<!-- <action><unique-id>ours</unique-id></action> -->\n" + kOurs +
             "</actions>\n"},
        {"id with spaces and entities",
         "<actions>\n<action><unique-id> &#111;urs </unique-id></action>\n</actions>\n",
         "<actions>\n" + kOurs + "</actions>\n"},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UcaEdit edit = putUcaAction(c.before, kOurs, "ours");
        ASSERT_TRUE(edit.ok()) << edit.error;
        EXPECT_TRUE(edit.changed);
        EXPECT_EQ(edit.text, c.after);

        // The result is fed back in: a second put must find nothing to do and report changed as
        // false.
        const UcaEdit again = putUcaAction(edit.text, kOurs, "ours");
        EXPECT_TRUE(again.ok());
        EXPECT_FALSE(again.changed);
        EXPECT_EQ(again.text, edit.text);
    }
}

TEST(ThunarActions, TakesOutOnlyOurs) {
    // Two copies of ours, the first behind a tab. The tab must go with it, so the note follows the
    // terminal action directly in the expected text.
    const std::string before =
        kHeader + "<actions>\n" + kTerminal + "\t" + kOurs + "<!-- note -->\n" + kOurs + "</actions>\n";
    const UcaEdit edit = takeOutUcaAction(before, "ours");
    ASSERT_TRUE(edit.ok()) << edit.error;
    EXPECT_TRUE(edit.changed);
    EXPECT_EQ(edit.text, kHeader + "<actions>\n" + kTerminal + "<!-- note -->\n</actions>\n");

    const UcaEdit absent = takeOutUcaAction(edit.text, "ours");
    EXPECT_TRUE(absent.ok());
    EXPECT_FALSE(absent.changed);
    EXPECT_EQ(absent.text, edit.text);
}

TEST(ThunarActions, RefusesAFileThunarCouldNotRead) {
    // In order: empty text, an action never closed, a bare ampersand, a wrong root, two roots, and
    // bytes that are not UTF-8.
    const char* damaged[] = {
        "",
        "<actions>\n<action>\n</actions>\n",
        "<actions>\n<action><name>A & B</name></action>\n</actions>\n",
        "<settings>\n</settings>\n",
        "<actions></actions><actions></actions>",
        "\xff\xfe<actions></actions>",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        const UcaEdit put = putUcaAction(text, kOurs, "ours");
        EXPECT_FALSE(put.ok());
        // Even a refused edit carries the input text back unaltered.
        EXPECT_EQ(put.text, text);
        EXPECT_FALSE(takeOutUcaAction(text, "ours").ok());
    }
}

}  // namespace
}  // namespace brindle::integrations
