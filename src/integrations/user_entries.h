// The per-user file-manager entries that `dubext integrate` installs and
// removes: a Nemo action, a Dolphin service menu and one custom action in
// Thunar's uca.xml, each running `dubext sync` on the selection.
#pragma once

#include <string>
#include <vector>

namespace brindle::integrations {

// Where the entries of the current user go, from $XDG_DATA_HOME,
// $XDG_CONFIG_HOME and $HOME (read anew at every call):
//   nemoAction          ${XDG_DATA_HOME:-~/.local/share}/nemo/actions/brindle.nemo_action
//   dolphinServiceMenu  ${XDG_DATA_HOME:-~/.local/share}/kio/servicemenus/brindle.desktop
//   thunarActions       ${XDG_CONFIG_HOME:-~/.config}/Thunar/uca.xml
struct UserEntryPaths {
    std::string nemoAction;
    std::string dolphinServiceMenu;
    std::string thunarActions;
};
UserEntryPaths userEntryPaths();

// What an install or a removal did: one line per entry for the user to read
// ("installed ...", "removed ...", "unchanged ..."), and the first error. An
// error leaves the files as they were before the failing step; the user's
// uca.xml is only ever replaced by a complete, valid file.
struct EntriesResult {
    std::vector<std::string> lines;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// Writes the three entries, or brings them up to date. `program` is what the
// entries start: pass the running program's absolute path so the entries work
// even where the file manager's PATH lacks it. Thunar's other custom actions
// are kept as they are; our action is found by its unique id, so running this
// twice adds nothing twice. A user without a uca.xml of their own starts from
// the system's ($XDG_CONFIG_DIRS), as Thunar itself would.
EntriesResult installUserEntries(const std::string& program = "dubext");

// Removes our Nemo and Dolphin files and only our action from uca.xml.
// Entries that are not there are not an error.
EntriesResult removeUserEntries();

}  // namespace brindle::integrations
