// dubext menu: the one context-menu item for a folder and a selection, as
// text or as one JSON object {"title", "action", "background_title",
// "background_action"} for the file-manager modules. The background item (the
// folder's own menu, no selection) comes along so that a file manager that
// builds both menus at once asks only once.
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

#include "cli_support.h"
#include "command.h"

namespace brindle::cli {
namespace {

struct MenuOptions {
    std::string target;
    bool json = false;
    std::vector<std::string> files;
};

ExitStatus runMenu(const MenuOptions& options) {
    const std::vector<std::string> files = absolutePaths(options.files);
    ext::FinderSync finderSync;
    const ext::MenuItem item = finderSync.menuForMenuKind(0, targetFolder(options.target, options.files), files);
    if (options.json) {
        const ext::MenuItem background =
            ext::decideMenu(finderSync.allowedUrls, targetFolder(options.target, options.files), [] { return false; });
        const nlohmann::ordered_json object = {{"title", item.title},
                                               {"action", ext::actionName(item.action)},
                                               {"background_title", background.title},
                                               {"background_action", ext::actionName(background.action)}};
        std::cout << object.dump() << "\n";
    } else {
        std::cout << item.title << "\n" << "action: " << ext::actionName(item.action) << "\n";
    }
    return ExitStatus::done;
}

}  // namespace

Command addMenuCommand(CLI::App& app) {
    auto options = std::make_shared<MenuOptions>();
    CLI::App* menu = app.add_subcommand("menu", "Print the context-menu item for a folder and a selection");
    menu->add_option("--target", options->target,
                     "The folder the menu is opened on (default: the folder of the first file)");
    menu->add_flag("--json", options->json, R"(Print {"title": ..., "action": "sync"|"add-location"})");
    menu->add_option("files", options->files, "The selected files");
    return {menu, [options] { return runMenu(*options); }};
}

}  // namespace brindle::cli
