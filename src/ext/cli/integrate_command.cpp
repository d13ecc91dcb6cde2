// dubext integrate: installs (or with --remove, removes) the current user's
// file-manager entries that run dubext sync on a selection.
#include <unistd.h>

#include <climits>
#include <iostream>
#include <memory>

#include "cli_support.h"
#include "command.h"
#include "user_entries.h"

namespace brindle::cli {
namespace {

// The entries start this very program, wherever the file manager's PATH looks.
std::string runningProgram() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("dubext");
}

ExitStatus runIntegrate(bool remove) {
    const integrations::EntriesResult result =
        remove ? integrations::removeUserEntries() : integrations::installUserEntries(runningProgram());
    for (const std::string& line : result.lines) std::cout << displayPath(line) << "\n";
    if (!result.ok()) {
        std::cerr << "dubext: " << result.error << "\n";
        return ExitStatus::failed;
    }
    return ExitStatus::done;
}

}  // namespace

Command addIntegrateCommand(CLI::App& app) {
    auto remove = std::make_shared<bool>(false);
    CLI::App* integrate = app.add_subcommand(
        "integrate", "Add the sync command to the file managers' context menus for this user");
    integrate->add_flag("--remove", *remove, "Remove the entries again");
    return {integrate, [remove] { return runIntegrate(*remove); }};
}

}  // namespace brindle::cli
