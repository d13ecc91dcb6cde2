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
#include "atomic_file.h"
#include "log.h"
#include "thunar_actions.h"
#include "user_folders.h"

namespace brindle::integrations {

namespace {

inline constexpr const char* kThunarUniqueId = "brindle-dubber-sync";
inline constexpr const char* kNemoConditionName = "brindle-offers-sync";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string homeFolder() {
    const std::string home = environment("HOME");
    return home.empty() ? platform::realHomeDirectory() : home;
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
std::string xdgFolder(const char* variable, const char* underHome) {
    const std::string value = environment(variable);
    if (!value.empty() && value.front() == '/') return value;
    return homeFolder() + underHome;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// How the program is named in one kind of entry.
enum class Syntax { shell, nemoExec, desktopExec, thunarCommand };

// The characters every entry format can carry without an escape of its own.
bool plainProgramPath(const std::string& program) {
    for (const unsigned char c : program)
        if (c < 0x20 || c == 0x7f || std::strchr("%\"'\\$`", c) != nullptr) return false;
    return !program.empty();
}

std::string programIn(Syntax syntax, const std::string& program) {
    const bool needsQuotes = program.find_first_not_of(
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-,:@") !=
                             std::string::npos;
    if (!needsQuotes) return program;
    switch (syntax) {
        case Syntax::shell:
        case Syntax::nemoExec: return "'" + program + "'";
        case Syntax::desktopExec: return "\"" + program + "\"";
        case Syntax::thunarCommand: {
            // Thunar hands the command to sh -c; the element text is XML.
            std::string out;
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
    for (size_t at = result.find(mark); at != std::string::npos; at = result.find(mark, at + named.size()))
        result.replace(at, mark.size(), named);
    return result;
}

// Writes one of our own files unless it already holds exactly this text.
std::string putOwnFile(const std::string& path, const std::string& text, mode_t mode,
                       EntriesResult& result) {
    if (const std::string error = makeFolders(folderOf(path)); !error.empty()) return error;
    const FileText existing = readWholeFile(path);
    struct stat info {};
    const bool modeRight = stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) == mode;
    if (existing.exists && existing.error.empty() && existing.text == text && modeRight) {
        result.lines.push_back("unchanged " + path);
        return {};
    }
    if (const std::string error = writeFileAtomically(path, text, mode); !error.empty()) return error;
    if (chmod(path.c_str(), mode) != 0) return "cannot set the permissions of " + path + ": " + std::strerror(errno);
    result.lines.push_back("installed " + path);
    return {};
}

std::string removeOwnFile(const std::string& path, EntriesResult& result) {
    if (unlink(path.c_str()) == 0) {
        result.lines.push_back("removed " + path);
    } else if (errno == ENOENT) {
        result.lines.push_back("not present " + path);
    } else {
        return "cannot remove " + path + ": " + std::strerror(errno);
    }
    return {};
}

// The text a user's uca.xml starts from: their own file, else the first one
// in $XDG_CONFIG_DIRS, which Thunar shows until the user saves their own.
FileText startingUcaText(const std::string& userFile) {
    FileText own = readWholeFile(userFile);
    if (own.exists) return own;
    std::string dirs = environment("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::string dir = dirs.substr(begin, end - begin);
        begin = end + 1;
        if (dir.empty() || dir.front() != '/') continue;
        FileText system = readWholeFile(dir + "/Thunar/uca.xml");
        if (system.exists && system.error.empty()) {
            system.exists = false;  // the user's own file still does not exist
            return system;
        }
    }
    FileText fresh;
    fresh.text = emptyUcaFile();
    return fresh;
}

std::string putThunarAction(const std::string& path, const std::string& program,
                            EntriesResult& result) {
    const FileText start = startingUcaText(path);
    if (!start.error.empty()) return start.error;
    const UcaEdit edit =
        putUcaAction(start.text, fill(templates::thunarAction, Syntax::thunarCommand, program),
                     kThunarUniqueId);
    if (!edit.ok()) return path + " was left as it is: " + edit.error;
    if (!edit.changed && start.exists) {
        result.lines.push_back("unchanged " + path);
        return {};
    }
    if (const std::string error = makeFolders(folderOf(path)); !error.empty()) return error;
    if (const std::string error = writeFileAtomically(path, edit.text, 0644); !error.empty())
        return path + " was left as it is: " + error;
    result.lines.push_back("installed " + path);
    return {};
}

std::string takeOutThunarAction(const std::string& path, EntriesResult& result) {
    const FileText existing = readWholeFile(path);
    if (!existing.error.empty()) return existing.error;
    if (!existing.exists) {
        result.lines.push_back("not present " + path);
        return {};
    }
    const UcaEdit edit = takeOutUcaAction(existing.text, kThunarUniqueId);
    if (!edit.ok()) return path + " was left as it is: " + edit.error;
    if (!edit.changed) {
        result.lines.push_back("not present " + path);
        return {};
    }
    if (const std::string error = writeFileAtomically(path, edit.text); !error.empty())
        return path + " was left as it is: " + error;
    result.lines.push_back("removed from " + path);
    return {};
}

EntriesResult finish(EntriesResult result, const std::string& error) {
    result.error = error;
    if (!error.empty()) log::linef("integrate: %s", error.c_str());
    return result;
}

}  // namespace

UserEntryPaths userEntryPaths() {
    const std::string data = xdgFolder("XDG_DATA_HOME", "/.local/share");
    const std::string config = xdgFolder("XDG_CONFIG_HOME", "/.config");
    return {data + "/nemo/actions/brindle.nemo_action", data + "/kio/servicemenus/brindle.desktop",
            config + "/Thunar/uca.xml"};
}

EntriesResult installUserEntries(const std::string& requestedProgram) {
    EntriesResult result;
    std::string program = requestedProgram;
    if (!plainProgramPath(program)) {
        result.lines.push_back("the entries start \"dubext\" from PATH: its path has characters "
                               "a file-manager entry cannot hold");
        program = "dubext";
    }
    const UserEntryPaths paths = userEntryPaths();
    const std::string condition = folderOf(paths.nemoAction) + "/" + kNemoConditionName;

    std::string error =
        putOwnFile(condition, fill(templates::nemoCondition, Syntax::shell, program), 0755, result);
    if (error.empty())
        error = putOwnFile(paths.nemoAction, fill(templates::nemoAction, Syntax::nemoExec, program),
                           0644, result);
    // KIO only runs a service menu from a user's folder when the file is executable.
    if (error.empty())
        error = putOwnFile(paths.dolphinServiceMenu,
                           fill(templates::dolphinServiceMenu, Syntax::desktopExec, program), 0755,
                           result);
    if (error.empty()) error = putThunarAction(paths.thunarActions, program, result);
    return finish(std::move(result), error);
}

EntriesResult removeUserEntries() {
    EntriesResult result;
    const UserEntryPaths paths = userEntryPaths();
    std::string error = removeOwnFile(paths.nemoAction, result);
    if (error.empty())
        error = removeOwnFile(folderOf(paths.nemoAction) + "/" + kNemoConditionName, result);
    if (error.empty()) error = removeOwnFile(paths.dolphinServiceMenu, result);
    if (error.empty()) error = takeOutThunarAction(paths.thunarActions, result);
    return finish(std::move(result), error);
}

}  // namespace brindle::integrations
