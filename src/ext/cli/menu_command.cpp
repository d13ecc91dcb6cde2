// dubext menu: the one context-menu item for a folder and a selection (see
// menu_answer.h for what is printed). The file-manager modules ask the quick
// menu program instead, which hands over to this command only the selections
// whose files it cannot judge without the media libraries.
#include <iostream>
#include <memory>

#include "cli_support.h"
#include "command.h"
#include "menu_answer.h"

namespace brindle::cli {
namespace {

ExitStatus runMenu(const MenuOptions& options) {
    const std::vector<std::string> files = absolutePaths(options.files);
    const std::string target = targetFolder(options.target, options.files);
    ext::FinderSync finderSync;
    const ext::MenuItem item = finderSync.menuForMenuKind(0, target, files);
    const ext::MenuItem background = ext::decideMenu(finderSync.allowedUrls, target, [] { return false; });
    std::cout << ext::menuAnswerText(item, background, options.json);
    return ExitStatus::done;
}

}  // namespace

Command addMenuCommand(CLI::App& app) {
    auto options = std::make_shared<MenuOptions>();
    CLI::App* menu = app.add_subcommand("menu", "Print the context-menu item for a folder and a selection");
    addMenuOptions(*menu, *options);
    return {menu, [options] { return runMenu(*options); }};
}

}  // namespace brindle::cli
