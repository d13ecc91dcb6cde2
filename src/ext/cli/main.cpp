// dubext: the extension's entry points as subcommands, each answering with
// one of the exit statuses of exit_status.h.
#include <CLI/CLI.hpp>

#include <malloc.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "command.h"
#include "exit_status.h"
#include "log.h"
#include "program_version.h"
#include "temporary_files.h"

int main(int argc, char** argv) {
    // Demuxed packets, decoded stretches and the analysis's blocks are a few
    // hundred kilobytes each and come and go by the thousand. Kept for reuse
    // once freed (up to 16 MB), rather than mapped anew and given back each
    // time, they cost no page faults after the first. Blocks up to 32 MB come
    // from the heap, as glibc's own adaptive threshold would have them at
    // most, so that no large picture packet is mapped anew each time either.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    brindle::log::open("dubext");
    brindle::platform::removeTemporaryFilesOnSignals();
    brindle::cli::quietMediaLibraries();
    // oneTBB starts one worker fewer than there are cores, expecting the main
    // thread to join in; ours only waits for the job, so allow one worker per
    // core, or the analyses of a job would run one after another on two cores.
    const tbb::global_control workers(tbb::global_control::max_allowed_parallelism,
                                      std::max(2u, std::thread::hardware_concurrency() + 1));
    CLI::App app{"Replaces the sound of movies with the matching recorder files.", "dubext"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Help for every subcommand");
    app.set_version_flag("--version", std::string("dubext ") + brindle::kProgramVersion);
    app.footer(brindle::cli::exitStatusHelp());

    std::vector<brindle::cli::Command> commands = {
        brindle::cli::addSyncCommand(app),        brindle::cli::addMenuCommand(app),
        brindle::cli::addAddLocationCommand(app), brindle::cli::addRemoveLocationCommand(app),
        brindle::cli::addLocationsCommand(app),
        brindle::cli::addFingerprintCommand(app), brindle::cli::addMatchCommand(app),
        brindle::cli::addIntegrateCommand(app),
        brindle::cli::addCacheCommand(app),
    };

    if (const std::optional<int> status = brindle::cli::parseCommandLine(app, argc, argv)) return *status;

    brindle::cli::ExitStatus status = brindle::cli::ExitStatus::usage;
    // Each command waits for the work it started: a job for its runner.
    for (const auto& command : commands)
        if (command.parser->parsed()) status = command.run();
    return code(status);
}
