/*
 * Ranks the exit statuses by urgency, separately from the numbers scripts see, so that several
 * findings can be folded into one status with worse. The help text states the same order in
 * numbers, so change both together.
 */
#include "exit_status.h"

namespace brindle::cli {
namespace {

int rank(ExitStatus status) {
    switch (status) {
        case ExitStatus::done: return 0;
        case ExitStatus::nothingMatched: return 1;
        case ExitStatus::needsUser: return 2;
        case ExitStatus::failed: return 3;
        case ExitStatus::usage: return 4;
    }
    // Reached only by a value outside the enumeration, which ranks like failed.
    return 3;
}

}  // namespace

// For needsUser and failed the ranks are 2 and 3, so failed wins although its exit number, 1, is
// lower than 4.
ExitStatus worse(ExitStatus a, ExitStatus b) { return rank(a) >= rank(b) ? a : b; }

std::string exitStatusHelp() {
    return "Exit status:\n"
           "  0  every movie that matched a recording got its new movie (with --dry-run: would get)\n"
           "  1  something failed: a matched movie was not written (its output existed already,\n"
           "     the export failed, its sound did not line up), or a file could not be analysed\n"
           "  2  usage error: the command line was wrong, nothing ran\n"
           "  3  nothing to write: no movie matched a recording (match: no match)\n"
           "  4  you must act first: set a match strength (run dubhost, or dubhost --strength 0.5),\n"
           "     or approve the folder that holds the files (dubext add-location DIR)\n"
           "When several apply, the first of 2, 1, 4, 3 is given.\n";
}

}  // namespace brindle::cli
