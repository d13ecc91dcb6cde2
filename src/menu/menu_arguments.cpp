/*
 * Registers the menu options on a CLI11 parser, turns parse outcomes into exit statuses and makes
 * paths absolute against the current folder.
 */
#include "menu_arguments.h"

#include <filesystem>

#include "file_paths.h"

namespace brindle::cli {

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // Help and version requests arrive as exceptions too. Success derives from ParseError, so
        // it has to be caught first, or asking for help would end with status 2.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    return std::nullopt;
}

void addMenuOptions(CLI::App& parser, MenuOptions& options) {
    parser.add_option("--target", options.target,
                      "The folder the menu is opened on (default: the folder of the first file)");
    parser.add_flag("--json", options.json,
                    R"(Print {"title", "action": "sync"|"add-location", "background_title", "background_action"})");
    parser.add_option("files", options.files, "The selected files");
}

std::string absolutePath(const std::string& argument) {
    // With an error code passed in, a failed lookup of the current folder is reported here, and
    // the argument goes back unchanged.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argument, error);
    return error ? argument : path.string();
}

std::vector<std::string> absolutePaths(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    for (const std::string& a : arguments) paths.push_back(absolutePath(a));
    return paths;
}

std::string targetFolder(const std::string& targetOption, const std::vector<std::string>& files) {
    if (!targetOption.empty()) return absolutePath(targetOption);
    // Made absolute before the folder is taken: a bare a.mov given in /clips is passed on as
    // /clips/a.mov.
    if (!files.empty()) return platform::folderOf(absolutePath(files.front()));
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

}  // namespace brindle::cli
