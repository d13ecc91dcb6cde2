// One subcommand of dubext: its parser (a child of the main parser) and what
// runs when it was chosen, returning the exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

#include "exit_status.h"

namespace brindle::cli {

struct Command {
    CLI::App* parser = nullptr;
    std::function<ExitStatus()> run;
};

Command addSyncCommand(CLI::App& app);
Command addMenuCommand(CLI::App& app);
Command addAddLocationCommand(CLI::App& app);
Command addRemoveLocationCommand(CLI::App& app);
Command addLocationsCommand(CLI::App& app);
Command addFingerprintCommand(CLI::App& app);
Command addMatchCommand(CLI::App& app);
Command addIntegrateCommand(CLI::App& app);
Command addCacheCommand(CLI::App& app);

}  // namespace brindle::cli
