// The file is checked with GLib's markup parser, the one Thunar reads it
// with; a small scanner then finds the byte ranges of the actions, so that an
// edit touches nothing but the one action it is about.
#include "thunar_actions.h"

#include <glib.h>

#include <cstring>
#include <vector>

namespace brindle::integrations {

namespace {

// Whether Thunar could read the text: well-formed markup whose root is <actions>.
std::string checkUcaText(const std::string& xml) {
    // The callbacks are lambdas without captures, because GMarkupParser takes plain C function
    // pointers. What they share travels through the user data pointer instead, so this object must
    // outlive the context.
    struct State {
        int depth = 0;
        bool rootSeen = false;
    } state;
    GMarkupParser parser{};
    parser.start_element = [](GMarkupParseContext*, const gchar* name, const gchar**, const gchar**,
                              gpointer data, GError** error) {
        auto* s = static_cast<State*>(data);
        // Depth is 0 before the root opens and again after it closes, so this branch catches a
        // wrong root name as well as a second root element. Elements further down are not judged
        // by name.
        if (s->depth == 0) {
            if (s->rootSeen || std::strcmp(name, "actions") != 0)
                g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                            "the root element is <%s>, not <actions>", name);
            s->rootSeen = true;
        }
        ++s->depth;
    };
    parser.end_element = [](GMarkupParseContext*, const gchar*, gpointer data, GError**) {
        --static_cast<State*>(data)->depth;
    };
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS,
                                                              &state, nullptr);
    GError* error = nullptr;
    // Parsing alone accepts a text that stops halfway; g_markup_parse_context_end_parse is what
    // reports elements still open at the end. The && skips it after a failed parse, so error is
    // set at most once.
    const bool parsed =
        g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), &error) &&
        g_markup_parse_context_end_parse(context, &error);
    std::string message;
    if (!parsed) {
        message = error != nullptr ? error->message : "unreadable markup";
    } else if (!state.rootSeen) {
        message = "no <actions> element";
    }
    if (error != nullptr) g_error_free(error);
    g_markup_parse_context_free(context);
    return message;
}

// Both offsets count bytes in the string that was scanned. An edit in front of them makes them
// stale, so they hold only for that exact text.
struct ActionRange {
    size_t begin = 0;  // '<' of <action>
    size_t end = 0;    // just past '>' of </action>
    std::string uniqueId;
};

struct UcaLayout {
    // Staying at npos means that the scan met no end of the root, which putUcaAction treats as a
    // reason to refuse.
    size_t rootClose = std::string::npos;  // '<' of </actions>, or of <actions/>
    bool rootSelfClosing = false;
    size_t rootSelfClosingEnd = 0;
    std::vector<ActionRange> actions;
};

// Turns the raw bytes between two tags into the value they stand for, so that ids compare equal
// however they are escaped or padded: " a&amp;b " becomes "a&b". Text that does not parse inside
// the small wrapper is used as it stands, still stripped.
std::string decodeText(const std::string& raw) {
    // The markup parser decodes entities; reuse it on a tiny document.
    struct Collect {
        std::string text;
    } collect;
    GMarkupParser parser{};
    parser.text = [](GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
        // Appending matters, since the text can arrive in several pieces, for example on both
        // sides of a comment.
        static_cast<Collect*>(data)->text.append(text, length);
    };
    const std::string document = "<t>" + raw + "</t>";
    GMarkupParseContext* context =
        g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &collect, nullptr);
    const bool ok = g_markup_parse_context_parse(context, document.data(),
                                                 static_cast<gssize>(document.size()), nullptr) &&
                    g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    std::string text = ok ? collect.text : raw;
    // g_strstrip works in place and returns the pointer it was given, so the duplicate is both the
    // result and the block to free.
    gchar* stripped = g_strstrip(g_strdup(text.c_str()));
    text = stripped;
    g_free(stripped);
    return text;
}

bool startsWith(const std::string& text, size_t at, const char* prefix) {
    // compare stops at the end of the text, so a remainder shorter than the prefix just counts as
    // different. The offset itself must not lie beyond the end.
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// Walks a text that checkUcaText accepted: comments, CDATA, processing
// instructions and declarations are skipped, tags are followed by depth.
UcaLayout scanUcaText(const std::string& xml) {
    UcaLayout layout;
    int depth = 0;
    ActionRange current;
    bool inAction = false;
    size_t idTextBegin = std::string::npos;
    size_t i = 0;
    while ((i = xml.find('<', i)) != std::string::npos) {
        // Comments have to be tested before the general "<!" case below, which would match them
        // too and stop at the first '>' inside the comment. The same goes for CDATA. Tags written
        // inside either one must not change the depth.
        if (startsWith(xml, i, "<!--")) {
            const size_t close = xml.find("-->", i + 4);
            i = close == std::string::npos ? xml.size() : close + 3;
            continue;
        }
        if (startsWith(xml, i, "<![CDATA[")) {
            const size_t close = xml.find("]]>", i + 9);
            i = close == std::string::npos ? xml.size() : close + 3;
            continue;
        }
        if (startsWith(xml, i, "<?") || startsWith(xml, i, "<!")) {
            const size_t close = xml.find('>', i);
            i = close == std::string::npos ? xml.size() : close + 1;
            continue;
        }
        // A tag: find its '>' outside quoted attribute values.
        size_t j = i + 1;
        // A '>' is legal inside an attribute value, so it ends the tag only while no quote is
        // open. The quote must be closed by the same character that opened it.
        char quote = 0;
        for (; j < xml.size(); ++j) {
            if (quote != 0) {
                if (xml[j] == quote) quote = 0;
            } else if (xml[j] == '"' || xml[j] == '\'') {
                quote = xml[j];
            } else if (xml[j] == '>') {
                break;
            }
        }
        if (j >= xml.size()) break;
        const bool closing = xml[i + 1] == '/';
        // For "<actions/>" at offset 0, j is 9 and the byte before it is '/', so the element opens
        // and closes here and leaves depth alone.
        const bool selfClosing = !closing && xml[j - 1] == '/';
        size_t nameBegin = i + (closing ? 2 : 1);
        size_t nameEnd = nameBegin;
        while (nameEnd < j && !g_ascii_isspace(xml[nameEnd]) && xml[nameEnd] != '/') ++nameEnd;
        const std::string name = xml.substr(nameBegin, nameEnd - nameBegin);

        if (closing) {
            // The depth drops before the tests, so a closing tag is compared with the same number
            // as its opening tag: root 0, action 1, unique-id 2. In <actions><action><unique-id>
            // the depth goes 0, 1, 2, 3, and </unique-id> brings it back to 2 before it is looked
            // at.
            --depth;
            if (depth == 0 && name == "actions") layout.rootClose = i;
            // Requiring depth 2 keeps a unique-id nested deeper inside an action from being taken
            // for the action's own id.
            if (depth == 2 && inAction && name == "unique-id" && idTextBegin != std::string::npos) {
                current.uniqueId = decodeText(xml.substr(idTextBegin, i - idTextBegin));
                idTextBegin = std::string::npos;
            }
            if (depth == 1 && inAction && name == "action") {
                current.end = j + 1;
                // An action is recorded once its closing tag is seen, so the list is in file order
                // and its ranges do not overlap. withoutActions depends on both.
                layout.actions.push_back(current);
                inAction = false;
            }
        } else if (selfClosing) {
            if (depth == 0 && name == "actions") {
                layout.rootSelfClosing = true;
                layout.rootClose = i;
                layout.rootSelfClosingEnd = j + 1;
            }
        } else {
            if (depth == 1 && name == "action") {
                // Starting from a fresh range keeps the previous action's id from leaking into one
                // that has none; such an action ends up with an empty uniqueId.
                current = ActionRange{};
                current.begin = i;
                inAction = true;
            }
            if (depth == 2 && inAction && name == "unique-id") idTextBegin = j + 1;
            ++depth;
        }
        i = j + 1;
    }
    return layout;
}

// Widens [begin, end) to whole lines when the element stands alone on its
// lines, so that taking it out leaves no blank line behind.
std::pair<size_t, size_t> wholeLines(const std::string& xml, size_t begin, size_t end) {
    size_t lineBegin = begin;
    while (lineBegin > 0 && (xml[lineBegin - 1] == ' ' || xml[lineBegin - 1] == '\t')) --lineBegin;
    size_t lineEnd = end;
    while (lineEnd < xml.size() && (xml[lineEnd] == ' ' || xml[lineEnd] == '\t')) ++lineEnd;
    const bool aloneBefore = lineBegin == 0 || xml[lineBegin - 1] == '\n';
    const bool aloneAfter = lineEnd == xml.size() || xml[lineEnd] == '\n';
    // If anything else shares the line, the range stays exactly the element, so neighbouring
    // content and its spacing survive.
    if (!aloneBefore || !aloneAfter) return {begin, end};
    // The newline after the element goes with it, unless the text ends there. In "
    // <action>x</action>\n" the range grows from [2, 20) to [0, 21).
    if (lineEnd < xml.size()) ++lineEnd;
    return {lineBegin, lineEnd};
}

// Hands back the original text with changed still false, so a caller that ignores the error still
// holds the old content.
UcaEdit refuse(const std::string& xml, const std::string& why) {
    UcaEdit edit;
    edit.text = xml;
    edit.error = why;
    return edit;
}

std::string withoutActions(const std::string& xml, const UcaLayout& layout,
                           const std::string& uniqueId, bool* removed) {
    std::string text = xml;
    *removed = false;
    // Back to front, so the earlier ranges stay valid.
    for (auto it = layout.actions.rbegin(); it != layout.actions.rend(); ++it) {
        if (it->uniqueId != uniqueId) continue;
        // The layout was made from xml, but text serves just as well here: erasing from the back
        // has only altered bytes behind this range.
        const auto [begin, end] = wholeLines(text, it->begin, it->end);
        text.erase(begin, end - begin);
        *removed = true;
    }
    return text;
}

std::string checkedResult(const std::string& text) {
    const std::string problem = checkUcaText(text);
    return problem.empty() ? std::string{} : "the edited file would not be valid: " + problem;
}

}  // namespace

std::string emptyUcaFile() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

// Works in order: validate, scan, look for an identical action, remove all with this id, insert
// one, validate again. A failure at either check returns the input unchanged.
UcaEdit putUcaAction(const std::string& xml, const std::string& actionElement,
                     const std::string& uniqueId) {
    if (const std::string problem = checkUcaText(xml); !problem.empty()) return refuse(xml, problem);
    const UcaLayout layout = scanUcaText(xml);

    int ours = 0;
    bool identical = false;
    for (const ActionRange& action : layout.actions) {
        if (action.uniqueId != uniqueId) continue;
        ++ours;
        const auto [begin, end] = wholeLines(xml, action.begin, action.end);
        // The first comparison takes the whole lines including the newline; the second takes the
        // bare element and ignores the newlines ending actionElement. For "<action>x</action>\n"
        // that compares 18 of 19 characters, so an indented copy still counts as identical.
        identical = xml.compare(begin, end - begin, actionElement) == 0 ||
                    xml.compare(action.begin, action.end - action.begin, actionElement, 0,
                                actionElement.find_last_not_of('\n') + 1) == 0;
    }
    UcaEdit edit;
    // identical describes the last match, which is why it counts only when there was a single one.
    // With duplicates, even identical ones, all are removed and one is written.
    if (ours == 1 && identical) {
        edit.text = xml;
        return edit;
    }

    bool removed = false;
    std::string text = withoutActions(xml, layout, uniqueId, &removed);
    // Removal shifts the offsets, so the end of the root has to be found again in the shortened
    // text.
    const UcaLayout after = scanUcaText(text);
    if (after.rootClose == std::string::npos) return refuse(xml, "no end of <actions> found");

    if (after.rootSelfClosing) {
        // An empty <actions/> has no inside to insert into, so it is replaced by an opening and a
        // closing tag around the action.
        text.replace(after.rootClose, after.rootSelfClosingEnd - after.rootClose,
                     "<actions>\n" + actionElement + "</actions>");
    } else {
        // Steps back over the indentation of </actions>, so the new action goes in front of it and
        // the closing tag keeps its indent.
        size_t at = after.rootClose;
        while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
        if (at == 0 || text[at - 1] == '\n') {
            text.insert(at, actionElement);
        } else {
            // The closing tag shares its line with other content, so a newline is put first:
            // <actions></actions> gets the action on a line of its own.
            text.insert(after.rootClose, "\n" + actionElement);
        }
    }
    if (const std::string problem = checkedResult(text); !problem.empty()) return refuse(xml, problem);
    edit.text = std::move(text);
    edit.changed = true;
    return edit;
}

UcaEdit takeOutUcaAction(const std::string& xml, const std::string& uniqueId) {
    if (const std::string problem = checkUcaText(xml); !problem.empty()) return refuse(xml, problem);
    const UcaLayout layout = scanUcaText(xml);
    UcaEdit edit;
    // withoutActions reports through edit.changed whether it removed something. With no match the
    // text comes back equal to the input and needs no second check.
    edit.text = withoutActions(xml, layout, uniqueId, &edit.changed);
    if (edit.changed) {
        if (const std::string problem = checkedResult(edit.text); !problem.empty())
            return refuse(xml, problem);
    }
    return edit;
}

}  // namespace brindle::integrations
