// dubext's exit statuses, the one table every subcommand answers with, so that
// a script learns from the number alone whether the movies were written,
// whether there was nothing to write, or whether a person must act first.
#pragma once

#include <string>

namespace brindle::cli {

enum class ExitStatus : int {
    // Every movie that matched a recording got its new movie, and nothing
    // needed the user. Movies without a match are named in the summary.
    done = 0,
    // Something went wrong: a matched movie was not written (its output
    // existed already, the export failed, its sound did not line up), a file
    // could not be analysed, a folder could not be approved.
    failed = 1,
    // The command line was wrong; nothing ran.
    usage = 2,
    // The job ran, but no movie matched a recording: nothing to write
    // (no match, only movies or only recordings selected, no media at all).
    nothingMatched = 3,
    // The user must act first: no match strength is set, no folder is
    // approved, or files lie outside the approved folders.
    needsUser = 4,
};

inline int code(ExitStatus status) { return static_cast<int>(status); }

// Of two statuses, the one to report: usage, then failed, then needsUser,
// then nothingMatched, then done.
ExitStatus worse(ExitStatus a, ExitStatus b);

// The table as the help text shows it.
std::string exitStatusHelp();

}  // namespace brindle::cli
