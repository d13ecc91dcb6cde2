// What several subcommands share besides their arguments' paths (see
// menu_arguments.h): printing paths safely, the private temporary folder
// check, the helper window, the strength check and how much to say.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "finder_sync.h"
#include "menu_arguments.h"

namespace brindle::cli {

// A path as one line of text: control characters and backslashes escaped,
// so a name with a line break cannot fake a line of the summary.
std::string displayPath(const std::string& path);

// Checks that the private temporary folder can be used; prints why not.
bool temporaryFolderReady();

// Lets the extension object show the helper window when a display exists;
// with a folder, its chooser opens at that folder at once. `jobWaits`: the
// window says that the job goes on once it is closed.
void connectHelperWindow(ext::FinderSync& finderSync, const std::string& folderToApprove = {},
                         bool jobWaits = false);

// How to approve a folder without a window.
std::string howToApproveText();

// Which selected files were left out for lying outside every approved
// folder, and the command that approves each of their folders.
std::string notApprovedText(const std::vector<ext::NotApprovedFile>& notApproved);

// A path as one word for a POSIX shell, quoted only when it needs it.
std::string shellWord(const std::string& path);

// Matching is off until a strength is stored. What to say then: nothing was
// matched, and exactly how to set one.
std::string strengthNotSetText();

// How much a subcommand says. --quiet: only errors. --verbose: the journal's
// lines and the media libraries' own warnings also go to standard error.
// --debug: that, and the numeric code's trace. Without --verbose the media
// libraries stay quiet, since every failure they report reaches the user
// through our own messages.
struct Verbosity {
    bool quiet = false;
    bool verbose = false;
    bool debug = false;
};
void addVerbosityFlags(CLI::App& command, Verbosity& verbosity, bool withQuiet = true);
void applyVerbosity(const Verbosity& verbosity);
// Where the numeric code's lines go: standard error with --debug, else nowhere.
std::ostream* numericStream(const Verbosity& verbosity);

void quietMediaLibraries();

}  // namespace brindle::cli
