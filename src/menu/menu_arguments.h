// The menu commands' arguments and the paths they stand for, shared by
// `dubext menu` and the quick menu program so that both read the same
// command line and decide about the same folder.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace brindle::cli {

struct MenuOptions {
    std::string target;
    bool json = false;
    std::vector<std::string> files;
};

// Parses the command line as both programs do: nullopt to go on, else the exit
// status (0 after the help was printed, 2 on a usage error, said on stderr).
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);

// --target DIR, --json and the selected files, on either program's parser.
void addMenuOptions(CLI::App& parser, MenuOptions& options);

// An absolute path for an argument, without resolving symbolic links (the
// output is written beside the name the user gave).
std::string absolutePath(const std::string& argument);
std::vector<std::string> absolutePaths(const std::vector<std::string>& arguments);

// --target when given, else the folder of the first file, else the current
// folder.
std::string targetFolder(const std::string& targetOption, const std::vector<std::string>& files);

}  // namespace brindle::cli
