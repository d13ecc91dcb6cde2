// Per-user entries: the system-wide entry texts with the running program's
// path put in, written atomically; Thunar's shared uca.xml edited in place.
#include "user_entries.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "action_templates.h"
#include "file_io.h"
#include "file_paths.h"
#include "log.h"
#include "safe_write.h"
#include "thunar_actions.h"
#include "user_folders.h"

namespace brindle::integrations {

namespace {

// Installing and removing both find our action by this id. If it changes, entries installed under
// the old id are neither replaced nor removed.
inline constexpr const char* kThunarUniqueId = "brindle-dubber-sync";
inline constexpr const char* kNemoConditionName = "brindle-offers-sync";

// An unset variable and an empty one look the same to the caller.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

using platform::FileText;
using platform::folderOf;

// Writes our entries and the user's uca.xml: through a link, never half.
Status writeEntry(const std::string& path, const std::string& text, mode_t mode, bool keepMode) {
    platform::SafeWriteOptions options;
    options.mode = mode;
    options.keepMode = keepMode;
    return platform::writeFileSafely(path, {text}, options);
}

// How the program is named in one kind of entry.
enum class Syntax { shell, nemoExec, desktopExec, thunarCommand };

// The characters every entry format can carry without an escape of its own.
bool plainProgramPath(const std::string& program) {
    // The unsigned type keeps bytes from 0x80 up positive, so UTF-8 paths pass the control
    // character test. Zero is caught by that test too, before strchr could match it with its own
    // terminator.
    for (const unsigned char c : program)
        if (c < 0x20 || c == 0x7f || std::strchr("%\"'\\$`", c) != nullptr) return false;
    return !program.empty();
}

// Adds quotes but escapes none inside the path, so it relies on plainProgramPath having refused
// quotes, backslashes, '$' and backticks. "/opt/My App/dubext" becomes '/opt/My App/dubext' for
// the shell and gets double quotes in a desktop file.
std::string programIn(Syntax syntax, const std::string& program) {
    const bool needsQuotes = program.find_first_not_of(
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-,:@") !=
                             std::string::npos;
    // Names made of these characters read the same in all four syntaxes, and none of them is
    // special in XML, so no escaping is skipped here.
    if (!needsQuotes) return program;
    switch (syntax) {
        case Syntax::shell:
        case Syntax::nemoExec: return "'" + program + "'";
        case Syntax::desktopExec: return "\"" + program + "\"";
        case Syntax::thunarCommand: {
            // Thunar hands the command to sh -c; the element text is XML.
            std::string out;
            // Quoting comes first and XML escaping second, the reverse of how the text is read.
            // "/opt/R&D/dubext" is stored as '/opt/R&amp;D/dubext', and the XML parser gives the
            // shell back the plain '&'.
            for (const char c : "'" + program + "'") {
                if (c == '&') out += "&amp;";
                else if (c == '<') out += "&lt;";
                else if (c == '>') out += "&gt;";
                else out += c;
            }
            return out;
        }
    }
    return program;
}

std::string fill(const char* text, Syntax syntax, const std::string& program) {
    std::string result = text;
    const std::string mark = templates::kProgramMark;
    const std::string named = programIn(syntax, program);
    // The search resumes behind the inserted name, so a path that happens to contain the mark is
    // not expanded again and the loop ends.
    for (size_t at = result.find(mark); at != std::string::npos; at = result.find(mark, at + named.size()))
        result.replace(at, mark.size(), named);
    return result;
}

// Writes one of our own files unless it already holds exactly this text.
Status putOwnFile(const std::string& path, const std::string& text, mode_t mode, EntriesResult& result) {
    if (Status made = platform::makeFolders(folderOf(path)); !made) return made;
    const Result<FileText> existing = platform::readWholeFile(path);
    struct stat info {};
    // The mode is part of being up to date: a file with the right text but 0644 where 0755 is
    // wanted gets written again. The mask also compares the setuid, setgid and sticky bits.
    const bool modeRight = stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) == mode;
    // A file that cannot be read counts as different, so the write is tried and any error comes
    // from there.
    if (existing.ok() && existing->exists && existing->text == text && modeRight) {
        result.lines.push_back("unchanged " + path);
        return {};
    }
    if (Status written = writeEntry(path, text, mode, false); !written) return written;
    result.lines.push_back("installed " + path);
    return {};
}

Status removeOwnFile(const std::string& path, EntriesResult& result) {
    if (unlink(path.c_str()) == 0) {
        result.lines.push_back("removed " + path);
    } else if (errno == ENOENT) {
        result.lines.push_back("not present " + path);
    } else {
        return platform::errnoFailure("cannot remove", path);
    }
    return {};
}

// The text a user's uca.xml starts from: their own file, else the first one
// in $XDG_CONFIG_DIRS, which Thunar shows until the user saves their own.
Result<FileText> startingUcaText(const std::string& userFile) {
    Result<FileText> own = platform::readWholeFile(userFile);
    // A read error is returned instead of moving on to the system's file. Otherwise the later
    // write could replace the user's actions with a text that never included them.
    if (!own || own->exists) return own;
    std::string dirs = environment("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        // min turns npos into the length, so the last folder needs no colon behind it. For "/a:/b"
        // the pieces end at 2 and 5, then begin is 6 and the loop stops.
        const size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::string dir = dirs.substr(begin, end - begin);
        begin = end + 1;
        // Empty and relative entries are skipped, so the search does not depend on the current
        // directory.
        if (dir.empty() || dir.front() != '/') continue;
        Result<FileText> system = platform::readWholeFile(dir + "/Thunar/uca.xml");
        // A system file that is missing or unreadable just passes the turn to the next folder.
        if (system.ok() && system->exists) {
            system->exists = false;  // the user's own file still does not exist
            return system;
        }
    }
    return FileText{false, emptyUcaFile()};
}

Status putThunarAction(const std::string& path, const std::string& program, EntriesResult& result) {
    const Result<FileText> start = startingUcaText(path);
    if (!start) return start.failure();
    const UcaEdit edit =
        putUcaAction(start->text, fill(templates::thunarAction, Syntax::thunarCommand, program),
                     kThunarUniqueId);
    if (!edit.ok()) return Failure{path + " was left as it is: " + edit.error};
    // The second condition matters when the system's file already holds our action: nothing was
    // edited, yet the user has no file of their own, so one is still written.
    if (!edit.changed && start->exists) {
        result.lines.push_back("unchanged " + path);
        return {};
    }
    if (Status made = platform::makeFolders(folderOf(path)); !made) return made;
    // Unlike our own files, this one belongs to the user, so keepMode is set and 0644 is given
    // along with it.
    if (const Status written = writeEntry(path, edit.text, 0644, true); !written)
        return Failure{path + " was left as it is: " + written.error()};
    result.lines.push_back("installed " + path);
    return {};
}

Status takeOutThunarAction(const std::string& path, EntriesResult& result) {
    // Reads the user's own file directly and not through startingUcaText, since a removal must not
    // create a uca.xml copied from the system's.
    const Result<FileText> existing = platform::readWholeFile(path);
    if (!existing) return existing.failure();
    if (!existing->exists) {
        result.lines.push_back("not present " + path);
        return {};
    }
    const UcaEdit edit = takeOutUcaAction(existing->text, kThunarUniqueId);
    if (!edit.ok()) return Failure{path + " was left as it is: " + edit.error};
    // A file without our action is reported like a missing file and is not rewritten.
    if (!edit.changed) {
        result.lines.push_back("not present " + path);
        return {};
    }
    if (const Status written = writeEntry(path, edit.text, 0644, true); !written)
        return Failure{path + " was left as it is: " + written.error()};
    result.lines.push_back("removed from " + path);
    return {};
}

// The last step of both public functions: the lines gathered before a failure stay in the result
// next to its error, so the user sees how far the work got.
EntriesResult finish(EntriesResult result, const Status& status) {
    result.error = status.error();
    if (!status) log::linef("integrate: %s", status.error().c_str());
    return result;
}

}  // namespace

UserEntryPaths userEntryPaths() {
    const std::string data = platform::xdgBaseFolder(platform::XdgBase::data);
    const std::string config = platform::xdgBaseFolder(platform::XdgBase::config);
    return {data + "/nemo/actions/brindle.nemo_action", data + "/kio/servicemenus/brindle.desktop",
            config + "/Thunar/uca.xml"};
}

EntriesResult installUserEntries(const std::string& requestedProgram) {
    EntriesResult result;
    std::string program = requestedProgram;
    // An empty path is refused here as well. The fallback name is looked up in PATH when an entry
    // runs, and it needs no quoting in any syntax.
    if (!plainProgramPath(program)) {
        result.lines.push_back("the entries start \"dubext\" from PATH: its path has characters "
                               "a file-manager entry cannot hold");
        program = "dubext";
    }
    const UserEntryPaths paths = userEntryPaths();
    const std::string condition = folderOf(paths.nemoAction) + "/" + kNemoConditionName;

    // Each step runs only if the one before succeeded, and finished steps are not undone. The
    // condition script comes first, so a failure here on a first install leaves no Nemo action
    // without it.
    Status status = putOwnFile(condition, fill(templates::nemoCondition, Syntax::shell, program), 0755, result);
    if (status)
        status = putOwnFile(paths.nemoAction, fill(templates::nemoAction, Syntax::nemoExec, program), 0644,
                            result);
    // KIO only runs a service menu from a user's folder when the file is executable.
    if (status)
        status = putOwnFile(paths.dolphinServiceMenu,
                            fill(templates::dolphinServiceMenu, Syntax::desktopExec, program), 0755, result);
    if (status) status = putThunarAction(paths.thunarActions, program, result);
    return finish(std::move(result), status);
}

EntriesResult removeUserEntries() {
    EntriesResult result;
    const UserEntryPaths paths = userEntryPaths();
    // The action goes before its condition script, the reverse of installing, so stopping in
    // between does not leave an action whose script is gone.
    Status status = removeOwnFile(paths.nemoAction, result);
    if (status) status = removeOwnFile(folderOf(paths.nemoAction) + "/" + kNemoConditionName, result);
    if (status) status = removeOwnFile(paths.dolphinServiceMenu, result);
    if (status) status = takeOutThunarAction(paths.thunarActions, result);
    return finish(std::move(result), status);
}

}  // namespace brindle::integrations
